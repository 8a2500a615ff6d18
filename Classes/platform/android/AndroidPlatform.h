#pragma once
// Platform on Android: most operations call a static method of the app's Java side through
// JNI (JniSupport.h), on whichever thread calls them; that thread is attached to the Java VM
// when it is not attached yet.
//
// - getOS 1, platform name "Android"; init and destroy answer true; isPlayingVideo is false
//   (the player is a Java screen of its own; while it shows, the engine's frames are stopped).
// - The Java side: the main activity (isConnected, toBackground, playVideo, openURL,
//   openWebView, saveToGallery), BrowserActivity (closeWebView) and the Java Platform class
//   (the four analytics methods, getAssetManager), with the signatures of JavaClasses below.
//   Texts cross as new Java strings made from their UTF-8; every local reference is deleted
//   after the call. A missing class or method does nothing (a query answers false or none).
// - newThreadContext: an AndroidThreadContext for the calling thread (attached), holding the
//   native asset manager made from the Java one; a global reference to the Java asset manager
//   is kept for the rest of the process.
// - takeScreenshot: a render command at the largest global z-order (one, made on the first
//   call) captures the frame being drawn into writable directory + "capturaTrel.jpg" (rows
//   flipped to top-first, saved without alpha) and hands the path to "saveToGallery". It runs
//   when the frame is rendered, after takeScreenshot has returned.
// - dirUtils: DirUtilsPOSIX; procAssetData: ProcAssetDataAndroid (both members).

#include <functional>
#include <memory>
#include <string>

#include "Classes/platform/android/ProcAssetDataAndroid.h"
#include "Classes/system/DirUtilsPOSIX.h"
#include "Classes/system/Platform.h"

class AndroidPlatform : public Platform {
public:
    /// The app's Java classes, in JNI form (slashes).
    struct JavaClasses {
        std::string mainActivity = "org/trel/app/TrelActivity";
        std::string browserActivity = "org/trel/app/BrowserActivity";
        std::string platform = "org/trel/app/Platform";
    };

    static constexpr const char* kScreenshotName = "capturaTrel.jpg";

    AndroidPlatform();
    explicit AndroidPlatform(JavaClasses classes);
    ~AndroidPlatform() override;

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
    void trackEvent(const char* category, const char* action, const char* label,
                    int value) override;
    void exitApplication() override;
    void takeScreenshot() override;

    /// What one capture did: the bytes read from the frame (width × height × 4) and the
    /// picture's path ("" when nothing could be read or saved).
    struct Capture {
        size_t bytesRead = 0;
        std::string path;
    };
    /// The capture the screenshot's render command runs (main thread, while a frame is
    /// rendered): reads the frame, flips its rows, saves it to `fileName` (the writable
    /// directory goes in front of a relative name) without alpha. Does not call Java.
    static Capture captureFrame(const std::string& fileName);

private:
    void callMainActivity(const char* method, const char* text);

    JavaClasses classes;
    DirUtilsPOSIX posixDirUtils;
    ProcAssetDataAndroid assetReader;
    /// The screenshot's render command, made on the first takeScreenshot and reused.
    std::function<void()> screenshotCommand;
};
