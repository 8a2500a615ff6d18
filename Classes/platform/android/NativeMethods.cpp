// The native side the Java classes call: the library's load hook, which records the Java VM,
// and the native methods of VideoActivity and BrowserActivity, exported under the JNI naming
// rule for the package org.trel.app. They arrive on Java threads; what they do touches the
// engine, so it is queued for the engine's main thread and runs at the start of its next frame
// (the queue runs even while frames are stopped).

#include <jni.h>

#include <string>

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
    engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(std::move(work));
}

}  // namespace

extern "C" {

/// The library loaded as a shared object (System.loadLibrary("trel") on a device).
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) { return onLoad(vm, JNI_VERSION_1_6); }

/// The same library linked into the program that embeds the VM (JNI 1.8's statically linked
/// libraries): System.loadLibrary("trel") finds this hook in the program itself.
JNIEXPORT jint JNICALL JNI_OnLoad_trel(JavaVM* vm, void*) { return onLoad(vm, JNI_VERSION_1_8); }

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
        if (WebDelegate* delegate = System::getInstance()->webDelegate) delegate->handleMessage(text.c_str());
    });
}

}  // extern "C"
