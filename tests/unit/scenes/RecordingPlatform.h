#pragma once
// A Platform for scene tests: records every analytics event, address and video it is handed
// as one readable line, answers the network state and platform name the test sets, and can
// hold the catalogue's start-up worker (its newThreadContext call) until the test lets it go.

#include <atomic>
#include <cfloat>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/system/DirUtilsPOSIX.h"
#include "Classes/system/Platform.h"
#include "Classes/system/ProcAssetDataDirect.h"
#include "Classes/system/ThreadContext.h"
#include "engine/render/Renderer.h"

class RecordingPlatform : public Platform {
public:
    /// Forgets the log and restores the defaults (online false, "Linux", no video, worker free).
    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
        connected = false;
        platformName = "Linux";
        playing = false;
        workerHeld = false;
        captured.clear();
        captures = 0;
    }

    /// The recorded lines, e.g. "design ScreenFlow:Home 0", "event UserBehaviour click LOGO 0",
    /// "screen Trel:Home", "url https://…", "video /…/video.mp4", "exit".
    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    /// The recorded lines that start with `prefix`.
    std::vector<std::string> logStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : log())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    /// While held, the start-up worker waits in newThreadContext.
    void holdWorker(bool hold) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            workerHeld = hold;
        }
        released.notify_all();
    }

    std::atomic<bool> connected{false};
    std::string platformName = "Linux";
    std::atomic<bool> playing{false};

    int getOS() override { return 3; }
    void playVideo(const char* path) override {
        playing = true;
        add("video " + std::string(path));
    }
    bool isPlayingVideo() override { return playing; }
    bool init() override { return true; }
    bool destroy() override { return true; }
    void designEvent(const char* name, float value) override {
        add("design " + std::string(name) + " " + std::to_string(static_cast<int>(value)));
    }
    void qualityEvent(const char* name, const char* message) override {
        add("quality " + std::string(name) + " " + message);
    }
    void openURL(const char* address) override { add("url " + std::string(address)); }
    void openWebView(const char* address) override { add("webview " + std::string(address)); }
    void closeWebView() override {}
    DirUtils* dirUtils() override { return &dirs; }
    ProcAssetData* procAssetData() override { return &assets; }
    bool isConnected() override { return connected; }
    std::unique_ptr<ThreadContext> newThreadContext() override {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return !workerHeld; });
        return nullptr;
    }
    std::string getPlatformString() override { return platformName; }
    void trackShowScreen(const char* screen) override { add("screen " + std::string(screen)); }
    void trackEvent(const char* category, const char* action, const char* label,
                    int value) override {
        add("event " + std::string(category) + " " + action + " " + label + " " +
            std::to_string(value));
    }
    void exitApplication() override { add("exit"); }
    /// Keeps the frame being drawn (as the renderer's readPixels: RGBA rows bottom first).
    void takeScreenshot() override {
        engine::Renderer* renderer = engine::Renderer::getInstance();
        if (!renderer) return;
        renderer->addCommand(FLT_MAX, [this] {
            if (engine::Renderer* current = engine::Renderer::getInstance()) {
                std::lock_guard<std::mutex> lock(mutex);
                captured = current->readPixels();
                ++captures;
            }
        });
    }
    /// The last frame taken by takeScreenshot (empty before any), and how many were taken.
    std::vector<uint8_t> lastCapture() const {
        std::lock_guard<std::mutex> lock(mutex);
        return captured;
    }
    int captureCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return captures;
    }

private:
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }

    mutable std::mutex mutex;
    std::vector<uint8_t> captured;
    int captures = 0;
    std::condition_variable released;
    bool workerHeld = false;
    std::vector<std::string> lines;
    DirUtilsPOSIX dirs;
    ProcAssetDataDirect assets;
};
