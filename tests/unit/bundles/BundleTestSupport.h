#pragma once
// Helpers of the bundle tests: archives made by the real `trel-bundle pack`, a recording
// download listener, bounded waiting that steps the engine's frames (1/60 s each).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bundles/IDownloadUpdates.h"
#include "engine/scene/SceneManager.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace trel_test {

inline const std::string kPassword = "s3cret-Zip";  // "ZipPassword" of the test configuration

/// Runs a command without a shell-visible password in the test log; answers its exit code and
/// its standard output.
inline int run(const std::string& command, std::string* output = nullptr) {
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    std::string out;
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::string bundleTool() { return std::string(TREL_BINARY_DIR) + "/tools/bundle/trel-bundle"; }

/// `trel-bundle pack DIR OUT --password PW`; the last output line (the size) in `size`.
inline void pack(const std::filesystem::path& dir, const std::filesystem::path& out,
                 const std::string& password = kPassword, std::string* size = nullptr) {
    std::string output;
    std::filesystem::create_directories(out.parent_path());
    ASSERT_EQ(run(bundleTool() + " pack " + quoted(dir) + " " + quoted(out) + " --password '" + password + "'", &output), 0)
        << output;
    if (size) {
        std::string text = output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        *size = text.substr(text.rfind('\n') + 1);
    }
}

/// Steps frames until `done` or the bounds (frames, seconds) run out; answers `done()`.
inline bool stepUntil(const std::function<bool()>& done, int maxFrames = 3000, double maxSeconds = 20) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < maxFrames && !done(); ++i) {
        engine::SceneManager::getInstance().drawFrame(1.f / 60);
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(maxSeconds)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

/// Waits, drawing no frame, until `path` is gone (what the unpack thread removes after an
/// unpacking has ended), at most 20 s; answers whether it is.
inline bool goneSoon(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !std::filesystem::exists(path);
}

/// Holds the thread that makes the directory `path` (the unpack thread, making a bundle's
/// staging folder before it unpacks) until release(), or until `until` answers true, at most
/// 20 s. Made before the unpacking is handed over; dropped after it has ended.
class HeldDirectory {
public:
    HeldDirectory(FakePlatform& platform, std::string path, std::function<bool()> until = {})
        : platform(platform) {
        platform.onMkdir = [this, path = std::move(path),
                            until = std::move(until)](const std::string& made) {
            if (made != path || reached.exchange(true)) return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released && !(until && until()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~HeldDirectory() { platform.onMkdir = nullptr; }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    /// Waits (at most 20 s, drawing no frame) until the thread is held; answers whether it is.
    bool waitUntilHeld() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!reached && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return reached;
    }
    void release() { released = true; }

private:
    FakePlatform& platform;
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

struct Notice {
    std::string kind;  // "progress" or "unpacked"
    std::string id;
    std::string type;
    float progress = 0;
};

class RecordingListener : public IDownloadUpdates {
public:
    void downloadProgress(const std::string& id, const std::string& type, float progress) override {
        notices.push_back({"progress", id, type, progress});
        if (onNotice) onNotice();
    }
    void bundleUnpacked(const std::string& id, const std::string& type) override {
        notices.push_back({"unpacked", id, type, 0});
        if (onNotice) onNotice();
    }
    bool sawUnpacked(const std::string& id) const {
        for (const auto& n : notices)
            if (n.kind == "unpacked" && n.id == id) return true;
        return false;
    }
    std::vector<Notice> notices;
    /// Runs after each notice is recorded, on the thread that delivered it.
    std::function<void()> onNotice;
};

}  // namespace trel_test
