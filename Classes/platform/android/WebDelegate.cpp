#include "Classes/platform/android/WebDelegate.h"

#include <cstring>

#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/System.h"
#include "engine/scene/SceneManager.h"

WebDelegate::~WebDelegate() = default;

void WebDelegate::handleMessage(const char* text) {
    if (text == nullptr || std::strcmp(text, "home") != 0) return;
    System::getInstance()->closeWebView();
    // Straight to the scene manager: a TrelTransition would record the change.
    engine::SceneManager::getInstance().replaceScene(screen::makeScene<HomeScene>());
}
