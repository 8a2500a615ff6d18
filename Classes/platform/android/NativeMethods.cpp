// The native side the Java classes call, exported under the JNI naming rule for the package
// org.trel.app: the library's load hook, which records the Java VM; the native methods of
// VideoActivity and BrowserActivity, which arrive on Java threads and queue their work for the
// engine's main thread (it runs at the start of the next frame; the queue runs even while
// frames are stopped); and the main activity's surface, which drives the Android host.

#include <jni.h>

#include <exception>
#include <string>

#include "Classes/platform/android/AndroidHost.h"
#include "Classes/platform/android/JniSupport.h"
#include "Classes/platform/android/WebDelegate.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/scene/SceneManager.h"

namespace {

jint onLoad(JavaVM* vm, jint version) {
    jni::setJavaVM(vm);
    if (JNIEnv* env = jni::getEnv()) {
        // The load runs in the main activity's class initialiser, where the app's classes are
        // visible: their loader serves later look-ups from threads attached in native code.
        if (jclass activity = env->FindClass("org/trel/app/TrelActivity")) {
            jni::useClassLoaderOf(env, activity);
            env->DeleteLocalRef(activity);
        }
        jni::clearException(env, "JNI_OnLoad");
    }
    return version;
}

void onMainThread(std::function<void()> work) {
    engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
        std::move(work));
}

/// Runs `work`; an error that reaches here (a configuration or layout error of the launch) is
/// raised in Java as a RuntimeException with its exact message instead of crossing into the VM.
template <class Work>
void guarded(JNIEnv* env, Work&& work) {
    std::string message;
    try {
        work();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (const std::string& error) {
        message = error;
    } catch (const char* error) {
        message = error;
    }
    ENGINE_LOGE("AndroidHost", "%s", message.c_str());
    if (jclass type = env->FindClass("java/lang/RuntimeException")) {
        env->ThrowNew(type, message.c_str());
        env->DeleteLocalRef(type);
    }
}

// The host's input and lifecycle, once the surface exists (before it, they have nowhere to go).
void onHost(void (AndroidHost::*what)()) {
    if (AndroidHost* host = AndroidHost::getInstance()) (host->*what)();
}
void touch(void (engine::Host::*phase)(int, const engine::Vec2&), jint id, jfloat x, jfloat y) {
    if (AndroidHost* host = AndroidHost::getInstance()) (host->*phase)(id, engine::Vec2(x, y));
}

}  // namespace

extern "C" {

/// The library loaded as a shared object (System.loadLibrary("trel") on a device).
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    return onLoad(vm, JNI_VERSION_1_6);
}

/// The same library linked into the program that embeds the VM (JNI 1.8's statically linked
/// libraries): System.loadLibrary("trel") finds this hook in the program itself.
JNIEXPORT jint JNICALL JNI_OnLoad_trel(JavaVM* vm, void*) {
    return onLoad(vm, JNI_VERSION_1_8);
}

/// VideoActivity.onOver(): the video ended or was left; frames start again.
JNIEXPORT void JNICALL Java_org_trel_app_VideoActivity_onOver(JNIEnv*, jobject) {
    ENGINE_LOGI("VideoActivity", "CPP Function called");
    onMainThread([] { engine::SceneManager::getInstance().startAnimation(); });
}

/// BrowserActivity.handleMessage(String): the page's message goes to System's webDelegate.
JNIEXPORT void JNICALL Java_org_trel_app_BrowserActivity_handleMessage(JNIEnv* env, jobject,
                                                                       jstring message) {
    std::string text = jni::toUtf8(env, message);  // copied: the characters are released here
    onMainThread([text = std::move(text)] {
        if (WebDelegate* delegate = System::getInstance()->webDelegate)
            delegate->handleMessage(text.c_str());
    });
}

// --- The main activity's surface (TrelActivity) ---------------------------------------------

JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeInit(JNIEnv* env, jclass, jint width,
                                                                 jint height, jstring assetRoot,
                                                                 jstring writableDir) {
    const std::string assets = jni::toUtf8(env, assetRoot);
    const std::string writable = jni::toUtf8(env, writableDir);
    guarded(env, [&] { AndroidHost::surfaceCreated(width, height, assets, writable); });
}

JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeRender(JNIEnv* env, jclass) {
    guarded(env, [] { onHost(&AndroidHost::drawFrame); });
}

JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeTouchesBegin(JNIEnv*, jclass, jint id,
                                                                         jfloat x, jfloat y) {
    touch(&engine::Host::queueTouchDown, id, x, y);
}
JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeTouchesMove(JNIEnv*, jclass, jint id,
                                                                        jfloat x, jfloat y) {
    touch(&engine::Host::queueTouchMove, id, x, y);
}
JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeTouchesEnd(JNIEnv*, jclass, jint id,
                                                                       jfloat x, jfloat y) {
    touch(&engine::Host::queueTouchUp, id, x, y);
}
JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeTouchesCancel(JNIEnv*, jclass, jint id,
                                                                          jfloat x, jfloat y) {
    touch(&engine::Host::queueTouchCancel, id, x, y);
}

JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeBackKey(JNIEnv*, jclass) {
    onHost(&AndroidHost::backKey);
}
JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeOnPause(JNIEnv*, jclass) {
    onHost(&AndroidHost::pause);
}
JNIEXPORT void JNICALL Java_org_trel_app_TrelActivity_nativeOnResume(JNIEnv*, jclass) {
    onHost(&AndroidHost::resume);
}

}  // extern "C"
