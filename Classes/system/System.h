#pragma once
// The process-wide facade. Screens reach the platform (video, web pages, analytics, files,
// assets, worker-thread attachment, network state, screenshots, leaving the app) only through
// System, and the bundles' directories through bundleDirectories().
//
// Lifecycle: the first getInstance() creates the instance with every member empty; init()
// (once, on the main thread, before the first scene) takes the platform; nothing changes
// afterwards, so readers on any thread see what init set.
// destroy() is the reverse of init. The app's context (AppContext) calls both: GameApp's at
// launch and when the app ends (after the scene graph has ended), a test's for each case.
// Why one instance: every screen and the platform's threads reach the facade from anywhere;
// the context decides what it holds.
// Who destroys it: the instance itself is never deleted (it holds nothing once destroy() has
// run); everything it owns — the platform and its threads, the AppState — goes in destroy().
// The bundle service is the app's (Classes/app/AppBundles.h): AppContext makes it after init and
// drops it before destroy.
//
// Every operation but getInstance requires init to have run. The forwarders marked "any
// thread" may be called by a worker thread that holds a ThreadContext.

#include <memory>
#include <string>

#include "Classes/system/AppState.h"
#include "Classes/system/ProcAssetData.h"

class BundleDirectories;
class DirUtils;
class Platform;
class ThreadContext;
class WebDelegate;

class System {
public:
    /// Receiver of the in-app browser's messages: the Android binding's one instance, set by
    /// its entry (not owned); null where no browser reports back (the desktop).
    WebDelegate* webDelegate = nullptr;

    static System* getInstance();

    /// Takes ownership of `platform`, then calls its init().
    void init(std::unique_ptr<Platform> platform);
    /// Resets appState, then asks the platform's destroy():
    /// when it answers true the platform is deleted, otherwise it is let go undeleted (its
    /// creator still knows it). Answers the platform's result.
    bool destroy();

    // --- Forwarded to the platform ----------------------------------------------------------
    int getOS();
    std::string getPlatformString();
    /// Pauses the background music and stops frames, then asks the platform to play.
    void playVideo(const std::string& pathOrAddress);
    bool isPlayingVideo();
    void openURL(const std::string& address);
    void openWebView(const std::string& address);
    void closeWebView();
    /// Owned by the platform (any thread).
    DirUtils* dirUtils();
    /// Reads an asset piece by piece (any thread); false when it could not be opened.
    bool procAssetData(const std::string& path, ProcAssetData::ChunkFunction chunk,
                       ThreadContext* context);
    /// Any thread.
    bool isConnected();
    /// Any thread; the caller owns the result (may be null).
    std::unique_ptr<ThreadContext> newThreadContext();
    void takeScreenshot();
    virtual void exitApplication();
    /// Analytics (any thread).
    void trackShowScreen(const std::string& screen);
    void trackShowScreen(const char* screen);
    void trackEvent(const std::string& category, const std::string& action,
                    const std::string& label, int value);
    /// The value reaches the platform as the nearest 32-bit float.
    void designEvent(const std::string& name, int value);
    /// Formats the message printf-style into a 10,240-byte stack buffer (longer messages are
    /// cut at 10,239 bytes) and passes name and message.
    void qualityEvent(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    /// The platform given to init (null before); owned by System.
    Platform* getPlatform() const { return platform.get(); }
    /// Where the bundles' files are (not owned), or null while the app has no bundle service.
    BundleDirectories* bundleDirectories() const { return bundles; }
    void setBundleDirectories(BundleDirectories* directories) { bundles = directories; }

    /// What outlives a screen (navigation, screens' kept state, game openers); usable before
    /// init, main thread only.
    AppState appState;

    virtual ~System();

private:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::unique_ptr<Platform> platform;
    BundleDirectories* bundles = nullptr;
};
