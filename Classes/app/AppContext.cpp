/*
 * Starts and ends one run over process-wide singletons, so the order of the calls is what this
 * code is about.
 */
#include "Classes/app/AppContext.h"

#include "Classes/app/AppBundles.h"

#include "Classes/system/Config.h"
#include "Classes/system/Platform.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/SceneManager.h"

AppContext::AppContext(std::unique_ptr<Platform> platform) : facade(System::getInstance()) {
    Config::reset();
    facade->init(std::move(platform));
    AppBundles::create();
}

AppContext::~AppContext() {
    engine::HttpClient::getInstance().shutdown();
    engine::SceneManager::getInstance().reset();
    AppBundles::destroy();
    facade->destroy();
    auto& audio = engine::AudioEngine::getInstance();
    // A virtual backend is replaced by a new one; otherwise the backend in use stays and only its
    // effects and music are stopped.
    if (audio.getVirtualBackend()) {
        audio.useVirtualBackend();
    } else {
        audio.stopAllEffects();
        audio.stopBackgroundMusic(true);
    }
    Config::reset();
}
