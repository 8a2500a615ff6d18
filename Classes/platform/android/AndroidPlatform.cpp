/*
 * Answers the app's platform requests, mostly by calling static Java methods through JNI on the
 * classes named in `classes`. Each such call builds a jni::StaticCall from class, method and
 * signature, which also converts the C strings it passes. Screenshots take a longer path:
 * takeScreenshot queues a renderer command, which later reads the frame through captureFrame,
 * writes an image file and hands its path to Java. A thread that reads packaged assets gets its
 * asset manager from newThreadContext.
 */
#include "Classes/platform/android/AndroidPlatform.h"

#include <cfloat>
#include <vector>

#include "Classes/platform/android/AndroidThreadContext.h"
#include "Classes/platform/android/AssetManager.h"
#include "Classes/platform/android/JniSupport.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr const char* kTag = "AndroidPlatform";
// The JNI signature of a method taking one String and returning nothing. JNI finds methods by name
// and signature together, so it must match the Java declaration exactly.
constexpr const char* kTextArgument = "(Ljava/lang/String;)V";

}  // namespace

AndroidPlatform::AndroidPlatform() : AndroidPlatform(JavaClasses()) {}
AndroidPlatform::AndroidPlatform(JavaClasses javaClasses) : classes(std::move(javaClasses)) {}
AndroidPlatform::~AndroidPlatform() = default;

int AndroidPlatform::getOS() {
    return 1;
}
// Constant, because playVideo hands the video to the activity and no playing state is kept here.
bool AndroidPlatform::isPlayingVideo() {
    return false;
}
std::string AndroidPlatform::getPlatformString() {
    return "Android";
}
bool AndroidPlatform::init() {
    return true;
}
bool AndroidPlatform::destroy() {
    return true;
}
// The address of an existing object, which the caller must not delete.
DirUtils* AndroidPlatform::dirUtils() {
    return &posixDirUtils;
}
ProcAssetData* AndroidPlatform::procAssetData() {
    return &assetReader;
}

void AndroidPlatform::callMainActivity(const char* method, const char* text) {
    jni::StaticCall call(classes.mainActivity.c_str(), method, kTextArgument);
    call.callVoid({call.text(text)});
}

bool AndroidPlatform::isConnected() {
    jni::StaticCall call(classes.mainActivity.c_str(), "isConnected", "()Z");
    return call.callBoolean();
}

// Calls toBackground on the activity instead of ending the process, so code after this call still
// runs.
void AndroidPlatform::exitApplication() {
    jni::StaticCall call(classes.mainActivity.c_str(), "toBackground", "()V");
    call.callVoid();
}

void AndroidPlatform::playVideo(const char* pathOrAddress) {
    callMainActivity("playVideo", pathOrAddress);
}
void AndroidPlatform::openURL(const char* address) {
    callMainActivity("openURL", address);
}
void AndroidPlatform::openWebView(const char* address) {
    callMainActivity("openWebView", address);
}

void AndroidPlatform::closeWebView() {
    jni::StaticCall call(classes.browserActivity.c_str(), "closeWebView", "()V");
    call.callVoid();
}

void AndroidPlatform::designEvent(const char* name, float value) {
    jni::StaticCall call(classes.platform.c_str(), "designEvent", "(Ljava/lang/String;F)V");
    call.callVoid({call.text(name), jni::floatValue(value)});
}

void AndroidPlatform::qualityEvent(const char* name, const char* message) {
    jni::StaticCall call(classes.platform.c_str(), "qualityEvent",
                         "(Ljava/lang/String;Ljava/lang/String;)V");
    call.callVoid({call.text(name), call.text(message)});
}

void AndroidPlatform::trackShowScreen(const char* screen) {
    jni::StaticCall call(classes.platform.c_str(), "trackShowScreen", kTextArgument);
    call.callVoid({call.text(screen)});
}

void AndroidPlatform::trackEvent(const char* category, const char* action, const char* label,
                                 int value) {
    // The final J is a Java long, hence the widening of `value` to jlong below: JNI does not
    // convert arguments to fit the signature.
    jni::StaticCall call(classes.platform.c_str(), "trackEvent",
                         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    call.callVoid({call.text(category), call.text(action), call.text(label),
                   jni::longValue(static_cast<jlong>(value))});
}

std::unique_ptr<ThreadContext> AndroidPlatform::newThreadContext() {
    auto context = std::make_unique<AndroidThreadContext>();
    jni::StaticCall call(classes.platform.c_str(), "getAssetManager",
                         "()Landroid/content/res/AssetManager;");
    jobject manager = call.callObject();
    // The context is still returned, without an asset manager, so callers get a non-null object
    // either way.
    if (manager == nullptr) {
        ENGINE_LOGW(kTag, "no asset manager: packaged assets cannot be read on this thread");
        return context;
    }
    // The native handle is valid while the Java object lives: it is kept for the process.
    jobject kept = call.env()->NewGlobalRef(manager);
    // Dropped only once the global reference exists. On a native thread that stays attached, local
    // references would otherwise pile up.
    call.env()->DeleteLocalRef(manager);
    context->assetManager = AAssetManager_fromJava(call.env(), kept);
    return context;
}

// Only queues the capture: on return the file does not exist yet.
void AndroidPlatform::takeScreenshot() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    if (renderer == nullptr) {
        ENGINE_LOGW(kTag, "takeScreenshot: no renderer");
        return;
    }
    // Built on the first call and reused. It holds a copy of the class name and not `this`, so it
    // relies on no member of the platform when the renderer runs it. The file name is fixed, so a
    // later screenshot takes the place of the earlier one.
    if (!screenshotCommand) {
        const std::string mainActivity = classes.mainActivity;
        screenshotCommand = [mainActivity] {
            const Capture capture =
                captureFrame(engine::FileUtils::getInstance().getWritablePath() + kScreenshotName);
            // An empty path means that no picture was written, so the gallery is not told.
            if (capture.path.empty()) return;
            jni::StaticCall call(mainActivity.c_str(), "saveToGallery", kTextArgument);
            call.callVoid({call.text(capture.path.c_str())});
        };
    }
    // The largest z-order: the capture runs after everything else of the frame being drawn.
    renderer->addCommand(FLT_MAX, screenshotCommand);
}

// Must run while the renderer still holds the finished frame. On failure `path` stays empty,
// though `bytesRead` may already be set.
AndroidPlatform::Capture AndroidPlatform::captureFrame(const std::string& fileName) {
    Capture capture;
    engine::Renderer* renderer = engine::Renderer::getInstance();
    if (renderer == nullptr) return capture;
    const engine::Size frame = engine::SceneManager::getInstance().getFrameSize();
    const int w = static_cast<int>(frame.width);
    const int h = static_cast<int>(frame.height);
    const std::vector<uint8_t> bottomUp = renderer->readPixels(0, 0, w, h);
    capture.bytesRead = bottomUp.size();
    // Four bytes per pixel: a 1080 × 1920 frame must give 1080 * 4 * 1920 = 8294400 bytes.
    // Checking this first keeps flipRows from reading past a short buffer, and multiplying as
    // size_t avoids int overflow on large frames.
    if (w <= 0 || h <= 0 ||
        bottomUp.size() != static_cast<size_t>(w) * 4 * static_cast<size_t>(h)) {
        ENGINE_LOGW(kTag, "screenshot: the frame could not be read");
        return capture;
    }
    // The first row read is the bottom of the screen: it becomes the picture's last row.
    const std::vector<uint8_t> topDown = engine::flipRows(bottomUp.data(), w, h);
    engine::Image image;
    image.initWithRawData(topDown.data(), topDown.size(), w, h, 8, false);
    engine::FileUtils& files = engine::FileUtils::getInstance();
    // A relative name lands below the writable directory; an absolute one is used unchanged, so
    // the directory is not put in front twice.
    const std::string path =
        files.isAbsolutePath(fileName) ? fileName : files.getWritablePath() + fileName;
    // Set only after a successful save, so a path that is not empty names a written file.
    if (image.saveToFile(path, true)) capture.path = path;
    return capture;
}
