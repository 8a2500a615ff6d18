#pragma once
// The operating system's services as the app sees them. The app reaches the one Platform
// through System (System.h), the bundle service through its environment over it
// (Classes/app/AppBundles); DesktopPlatform (Linux) and AndroidPlatform implement it.
//
// Texts are NUL-terminated UTF-8. No operation reports failure except through its result. The
// analytics operations (designEvent, qualityEvent, trackShowScreen, trackEvent) have no
// effect on the app's behaviour. Operations marked "any thread" must accept calls from a
// worker thread holding a ThreadContext; the others run on the main thread.

#include <memory>
#include <string>

class DirUtils;
class ProcAssetData;
class ThreadContext;

class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    /// Operating-system code: 1 on Android; the painting screen picks its second mode on 2.
    virtual int getOS() = 0;
    /// Plays a file inside an unpacked bundle, or a streaming address, full screen; returns at
    /// once.
    virtual void playVideo(const char* pathOrAddress) = 0;
    /// True while the platform's player shows a video.
    virtual bool isPlayingVideo() = 0;
    /// Called once by System::init; true on success.
    virtual bool init() = 0;
    /// Releases what init made; true tells System::destroy to delete this object.
    virtual bool destroy() = 0;
    /// Analytics (any thread).
    virtual void designEvent(const char* name, float value) = 0;
    /// Analytics: an error name and its finished message (any thread).
    virtual void qualityEvent(const char* name, const char* message) = 0;
    /// Opens the address outside the app (the system's handler for it).
    virtual void openURL(const char* address) = 0;
    /// Opens the address in the app's own browser screen.
    virtual void openWebView(const char* address) = 0;
    virtual void closeWebView() = 0;
    /// The platform's directory service; owned by the platform (any thread).
    virtual DirUtils* dirUtils() = 0;
    /// The platform's asset reader; owned by the platform (any thread).
    virtual ProcAssetData* procAssetData() = 0;
    /// True when the network (the content server) can be reached now (any thread).
    virtual bool isConnected() = 0;
    /// A new attachment of the calling thread; may be null when the platform needs none.
    virtual std::unique_ptr<ThreadContext> newThreadContext() = 0;
    /// The platform's name ("Android", "Linux"); selects configuration entries.
    virtual std::string getPlatformString() = 0;
    /// Analytics: a screen was shown (any thread).
    virtual void trackShowScreen(const char* screen) = 0;
    /// Analytics event (any thread).
    virtual void trackEvent(const char* category, const char* action, const char* label,
                            int value) = 0;
    /// Leaves the app (on Android the task goes to the background; the process keeps running).
    virtual void exitApplication() = 0;
    /// Captures the next complete frame into "capturaTrel.jpg" in the writable directory and
    /// hands it to the system's picture gallery.
    virtual void takeScreenshot() = 0;
    /// The app's own analytics log on the device (JSON lines, see PlayHistory), or "" when the
    /// platform keeps none; the parents' settings read and empty it.
    virtual std::string localAnalyticsFile() { return {}; }

    virtual ~Platform() = default;
};
