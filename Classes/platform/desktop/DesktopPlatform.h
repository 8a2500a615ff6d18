#pragma once
// Platform on a Linux desktop.
//
// - getOS 3, platform name "Linux".
// - Analytics: one JSON object per line and per event, flushed at once, in a local file
//   (default: writable directory + "analytics.jsonl"). Objects hold "kind" ("design",
//   "quality", "screen", "track"), the event's fields ("name", or "category"/"action"/
//   "label"; "message" for quality events), "value" and "time" (seconds since the epoch).
//   No device or personal identifier is written: the user's home directory in a message
//   reads "~". Any thread.
// - openURL / openWebView: the desktop's opener (default "xdg-open"), started without a shell
//   and handed only http(s) and mailto addresses (others are refused with a log line).
// - playVideo: an external player (the setting, else the first of mpv, vlc found on PATH),
//   started without a shell with exactly two arguments after its own: the end-of-options
//   marker "--" and the video, which must be an absolute path inside the bundle cache or an
//   http(s) address (anything else is refused with a log line). isPlayingVideo is true while
//   it runs; when it exits, frames and the background music resume on the main thread. No
//   player, or a refused video: a log line and the video ends at once.
// - isConnected: false when told to run offline; otherwise whether a TCP connection to the
//   content server's host and port (the setting, else the configuration "BundlesSite") can be
//   opened, checked with a short time limit and cached for a moment. Any thread.
// - takeScreenshot: a render command at the largest global z-order captures the frame being
//   drawn (read back, rows flipped to top-first) into writable directory + "capturaTrel.jpg",
//   then copies it into the pictures folder (the setting, else $XDG_PICTURES_DIR or
//   ~/Pictures) as "Trel-<date>-<time>.jpg" — the desktop's gallery.
// - exitApplication: calls the exit handler (the host's quit), or logs when none is set.
// - dirUtils: DirUtilsPOSIX; procAssetData: ProcAssetDataDirect over the engine's asset
//   roots; newThreadContext: null (no attachment needed).

#include <functional>
#include <memory>
#include <string>

#include "Classes/system/Platform.h"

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
        /// Where screenshots are copied; empty: $XDG_PICTURES_DIR, else ~/Pictures.
        std::string picturesDirectory;
        /// Address whose host and port isConnected checks; empty: "BundlesSite".
        std::string serverAddress;
        /// Called by exitApplication (e.g. the window host's requestQuit).
        std::function<void()> exitHandler;
    };

    explicit DesktopPlatform(Options options);
    DesktopPlatform();
    ~DesktopPlatform() override;

    // Settings the app's command line fills in before System::init.
    void setOffline(bool offline);
    void setPlayerCommand(const std::string& command);
    void setOpenerCommand(const std::string& command);
    void setAnalyticsFile(const std::string& path);
    void setPicturesDirectory(const std::string& path);
    void setServerAddress(const std::string& address);
    void setExitHandler(std::function<void()> handler);

    /// The analytics file in use (resolved on first use).
    std::string getAnalyticsFile();
    /// Where the last screenshot was copied ("" before the first one).
    std::string getLastGalleryCopy();
    /// True when `video` may be handed to the player: an http(s) address without spaces or
    /// control characters, or an absolute path below MediaBundles::cacheRoot() with no ".."
    /// component.
    static bool isPlayableVideo(const std::string& video);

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
