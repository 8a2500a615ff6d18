/*
 * Prepares the app on Android: System receives a raw pointer to the WebDelegate, which is static
 * so that the pointer stays valid after the return.
 */
#include "Classes/platform/android/AndroidMain.h"

#include "Classes/GameApp.h"
#include "Classes/platform/android/AndroidPlatform.h"
#include "Classes/platform/android/WebDelegate.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"

std::unique_ptr<GameApp> androidMain(void*) {
    ENGINE_LOGD("main", "trel starting on Android");
    static WebDelegate webDelegate;
    System::getInstance()->webDelegate = &webDelegate;
    return std::make_unique<GameApp>(std::make_unique<AndroidPlatform>());
}
