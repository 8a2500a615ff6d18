#pragma once
// Platform on a Linux desktop.
//
// - getOS 3, platform name "Linux".
// - Analytics: DesktopAnalytics (JSON lines in a local file, no personal identifier). Any
//   thread.
// - playVideo: once attachVideoPlayer has handed the player a host, and no player command is
//   set, the in-app VideoPlayer covers the app as the host's overlay; otherwise the external
//   player of DesktopProcesses. Only files in the bundle cache and http(s) addresses are
//   played. isPlayingVideo is true while either plays; at its end frames and the background
//   music resume on the main thread. A video that cannot be played to its end adds the
//   quality event "VideoPlayer:playError" ("<file>: <reason>"); no player, or a refused
//   video: a log line and the video ends at once.
// - openURL / openWebView: DesktopProcesses (the desktop's opener, never through a shell).
// - isConnected: false when told to run offline; otherwise the latest answer of a
//   ConnectivityProbe of the content server (the setting, else the configuration
//   "BundlesSite"), started by init(), which waits (at most 1.7 s) for its first answer.
//   Never blocks. Any thread.
// - takeScreenshot: a render command at the largest global z-order captures the frame being
//   drawn (read back, rows flipped to top-first) into writable directory + "capturaTrel.jpg",
//   then copies it into the pictures folder (the setting, else xdg::picturesDir()) as
//   "Trel-<date>-<time>.jpg" — the desktop's gallery.
// - exitApplication: calls the exit handler (the host's quit), or logs when none is set.
// - dirUtils: DirUtilsPOSIX; procAssetData: ProcAssetDataDirect over the engine's asset
//   roots; newThreadContext: null (no attachment needed).

#include <functional>
#include <memory>
#include <string>

#include "Classes/system/Platform.h"

namespace engine {
class Host;
}

class DesktopPlatform : public Platform {
public:
    struct Options {
        /// Run as if no network existed (isConnected false).
        bool offline = false;
        /// Player command, split at spaces (no shell); empty: mpv or vlc from PATH.
        std::string playerCommand;
        /// Opener command for addresses, split at spaces (no shell).
        std::string openerCommand = "xdg-open";
        /// Analytics file; empty: writable directory + "analytics.jsonl".
        std::string analyticsFile;
        /// Where screenshots are copied; empty: xdg::picturesDir().
        std::string picturesDirectory;
        /// Address whose host and port isConnected checks; empty: "BundlesSite".
        std::string serverAddress;
        /// Called by exitApplication (e.g. the window host's requestQuit).
        std::function<void()> exitHandler;
    };

    explicit DesktopPlatform(Options options);
    DesktopPlatform();
    /// Stops the connectivity probe, ends a running player and joins their threads.
    ~DesktopPlatform() override;

    // Settings the app's command line fills in before System::init; the connectivity ones
    // also apply afterwards (the probe starts again, waiting as init does).
    void setOffline(bool offline);
    void setPlayerCommand(const std::string& command);
    void setOpenerCommand(const std::string& command);
    void setServerAddress(const std::string& address);
    void setExitHandler(std::function<void()> handler);
    /// Makes the in-app player `host`'s overlay; `virtualClock` for a headless host. The host
    /// must not outlive this platform (or must be given another overlay first). Main thread.
    void attachVideoPlayer(engine::Host& host, bool virtualClock);

    /// The analytics file in use (resolved on first use).
    std::string getAnalyticsFile();
    /// Where the last screenshot was copied ("" before the first one).
    std::string getLastGalleryCopy();
    int getOS() override;
    void playVideo(const char* pathOrAddress) override;
    bool isPlayingVideo() override;
    bool init() override;
    bool destroy() override;
    void designEvent(const char* name, float value) override;
    void qualityEvent(const char* name, const char* message) override;
    void openURL(const char* address) override;
    void openWebView(const char* address) override;
    void closeWebView() override;
    DirUtils* dirUtils() override;
    ProcAssetData* procAssetData() override;
    bool isConnected() override;
    std::unique_ptr<ThreadContext> newThreadContext() override;
    std::string getPlatformString() override;
    void trackShowScreen(const char* screen) override;
    void trackEvent(const char* category, const char* action, const char* label, int value) override;
    void exitApplication() override;
    void takeScreenshot() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
