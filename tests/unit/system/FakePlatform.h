#pragma once
// A Platform for tests: records every analytics call, answers a settable platform name and
// connection state, and uses the POSIX directory service and the plain-file asset reader.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/system/DirUtilsPOSIX.h"
#include "Classes/system/Platform.h"
#include "Classes/system/ProcAssetDataDirect.h"
#include "Classes/system/ThreadContext.h"

namespace trel_test {

struct RecordedEvent {
    std::string kind;  // "design", "quality", "screen", "track"
    std::string name;  // design/quality name, screen name, or track category
    std::string text;  // quality message, or "action|label" of a track event
    double value = 0;
};

class FakePlatform : public Platform {
public:
    std::string platformName = "Linux";
    bool connected = false;
    bool destroyAnswer = true;
    std::vector<std::string> calls;  // playVideo:..., openURL:..., init, destroy, ...
    int threadContextsMade = 0;
    /// Runs inside playVideo, before the call is noted (to look at the app's state then).
    std::function<void()> onPlayVideo;
    /// Runs on the reading thread before each piece that procAssetData delivers (to hold a
    /// worker in the middle of copying an asset). Set it while no worker runs.
    std::function<void()> onAssetPiece;
    /// Runs on the calling thread before each directory is made (to hold the unpack thread
    /// before it unpacks). Set it while no thread of the bundle service makes directories.
    std::function<void(const std::string& path)> onMkdir;

    int getOS() override { return 3; }
    void playVideo(const char* p) override {
        if (onPlayVideo) onPlayVideo();
        note("playVideo:" + std::string(p));
    }
    bool isPlayingVideo() override { return false; }
    bool init() override { note("init"); return true; }
    bool destroy() override { note("destroy"); return destroyAnswer; }
    void designEvent(const char* name, float value) override { record({"design", name, "", value}); }
    void qualityEvent(const char* name, const char* message) override {
        record({"quality", name, message, 0});
    }
    void openURL(const char* a) override { note("openURL:" + std::string(a)); }
    void openWebView(const char* a) override { note("openWebView:" + std::string(a)); }
    void closeWebView() override { note("closeWebView"); }
    DirUtils* dirUtils() override { return &hookedDirs; }
    ProcAssetData* procAssetData() override { return &assets; }
    bool isConnected() override { return connected; }
    std::unique_ptr<ThreadContext> newThreadContext() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++threadContextsMade;
        return std::make_unique<ThreadContext>();
    }
    std::string getPlatformString() override { return platformName; }
    void trackShowScreen(const char* screen) override { record({"screen", screen, "", 0}); }
    void trackEvent(const char* c, const char* a, const char* l, int v) override {
        record({"track", c, std::string(a) + "|" + l, static_cast<double>(v)});
    }
    void exitApplication() override { note("exitApplication"); }
    void takeScreenshot() override { note("takeScreenshot"); }

    std::vector<RecordedEvent> events() {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }
    std::vector<RecordedEvent> eventsOf(const std::string& kind, const std::string& name) {
        std::vector<RecordedEvent> out;
        for (const auto& e : events())
            if (e.kind == kind && e.name == name) out.push_back(e);
        return out;
    }
    void clearEvents() {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.clear();
    }

private:
    struct HookedAssets : ProcAssetData {
        explicit HookedAssets(FakePlatform& owner) : platform(owner) {}
        bool proc(const std::string& path, ChunkFunction chunk, ThreadContext* context) override {
            return direct.proc(
                path,
                [&](const char* bytes, int32_t length) {
                    if (platform.onAssetPiece) platform.onAssetPiece();
                    chunk(bytes, length);
                },
                context);
        }
        FakePlatform& platform;
        ProcAssetDataDirect direct;
    };

    struct HookedDirs : DirUtilsPOSIX {
        explicit HookedDirs(FakePlatform& owner) : platform(owner) {}
        int mkdir(const char* path) override {
            if (platform.onMkdir) platform.onMkdir(path);
            return DirUtilsPOSIX::mkdir(path);
        }
        FakePlatform& platform;
    };

    void record(RecordedEvent e) {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back(std::move(e));
    }
    void note(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }

    std::mutex mutex;
    std::vector<RecordedEvent> recorded;
    HookedDirs hookedDirs{*this};
    HookedAssets assets{*this};
};

}  // namespace trel_test
