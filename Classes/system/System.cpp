/*
 * Passes the app's calls on to the one Platform object held here, turning std::string arguments
 * into C strings on the way. Most forwarders dereference that pointer unchecked, so they work only
 * between init() and destroy(). playVideo() does more than forward: it quiets the engine first.
 */
#include "Classes/system/System.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>

#include "Classes/system/EventMessage.h"
#include "Classes/system/Platform.h"
#include "Classes/system/ThreadContext.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/SceneManager.h"

System::System() = default;
System::~System() = default;

System* System::getInstance() {
    // Allocated once and never deleted, so no static destructor takes the instance from a thread
    // still running at exit; C++ makes this first construction thread-safe.
    static System* instance = new System();
    return instance;
}

void System::init(std::unique_ptr<Platform> newPlatform) {
    assert(newPlatform && "System::init needs a platform");
    platform = std::move(newPlatform);
    // Runs after the pointer is stored, so platform start-up code that calls back through System
    // already finds it.
    platform->init();
}

bool System::destroy() {
    // Goes first, while the platform still exists for anything the reset releases.
    appState.reset();
    parentSettings = ParentSettings();
    const bool destroyed = platform->destroy();
    if (destroyed)
        platform.reset();
    else
        (void)platform.release();  // not ours to delete any more: its creator keeps it
    // Both branches leave the pointer null, so another init() must come before the next forwarded
    // call.
    return destroyed;
}

int System::getOS() { return platform->getOS(); }

std::string System::getPlatformString() {
    assert(platform && "System::init has not run");
    return platform->getPlatformString();
}

void System::playVideo(const std::string& pathOrAddress) {
    engine::AudioEngine::getInstance().pauseBackgroundMusic();
    engine::SceneManager::getInstance().stopAnimation();
    platform->playVideo(pathOrAddress.c_str());
}

bool System::isPlayingVideo() { return platform->isPlayingVideo(); }
void System::openURL(const std::string& address) { platform->openURL(address.c_str()); }
void System::openWebView(const std::string& address) { platform->openWebView(address.c_str()); }
void System::closeWebView() { platform->closeWebView(); }
DirUtils* System::dirUtils() { return platform->dirUtils(); }

bool System::procAssetData(const std::string& path, ProcAssetData::ChunkFunction chunk,
                           ThreadContext* context) {
    return platform->procAssetData()->proc(path, std::move(chunk), context);
}

bool System::isConnected() { return platform->isConnected(); }
std::unique_ptr<ThreadContext> System::newThreadContext() { return platform->newThreadContext(); }
void System::takeScreenshot() { platform->takeScreenshot(); }
void System::exitApplication() { platform->exitApplication(); }
void System::trackShowScreen(const std::string& screen) { platform->trackShowScreen(screen.c_str()); }
void System::trackShowScreen(const char* screen) { platform->trackShowScreen(screen); }

void System::trackEvent(const std::string& category, const std::string& action,
                        const std::string& label, int value) {
    platform->trackEvent(category.c_str(), action.c_str(), label.c_str(), value);
}

void System::designEvent(const std::string& name, int value) {
    // A float holds every integer exactly only up to 16777216; 16777217 arrives as 16777216.
    platform->designEvent(name.c_str(), static_cast<float>(value));
}

void System::qualityEvent(const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is an owned string, so it stays valid after va_end.
    const std::string message = eventMessage(format, args);
    va_end(args);
    platform->qualityEvent(name, message.c_str());
}
