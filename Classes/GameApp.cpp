/*
 * Carries the app from launch through background and foreground to its end. Launch sets up the
 * scene manager, builds the AppContext, registers the games and only then runs the first scene, so
 * that scene finds the context and the games in place. The two later callbacks hold no state here:
 * they look up System and the engine's singletons each time, and the second takes up again what
 * the first paused.
 */
#include "Classes/GameApp.h"

#include "Classes/app/AppContext.h"
#include "Classes/games/GamePrelude.h"
#include "Classes/games/colouring/FreeDrawingScene.h"
#include "Classes/games/colouring/PaintingScene.h"
#include "Classes/games/music/AccordionScene.h"
#include "Classes/games/music/DrumScene.h"
#include "Classes/games/music/KeytarScene.h"
#include "Classes/games/music/TubaScene.h"
#include "Classes/games/music/XylofonScene.h"
#include "Classes/games/puppets/TicTacToeScene.h"
#include "Classes/games/puppets/WhackAPuppetScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/SplashScene.h"
#include "Classes/system/Platform.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/SceneManager.h"

namespace {
constexpr float DESIGN_HEIGHT = 768.0f;
constexpr double FRAME_INTERVAL = 1.0 / 60.0;
}  // namespace

GameApp::GameApp(std::unique_ptr<Platform> platform_) : platform(std::move(platform_)) {}

// Defined here because the header only forward-declares AppContext and Platform, and unique_ptr
// needs the complete types to delete them.
GameApp::~GameApp() = default;

// Every game of the parks, park by park; each screen names its own id (T::GAME) and opens
// through the game prelude.
void GameApp::registerGames() {
    GamePrelude::registerGame<PaintingScene>();
    GamePrelude::registerGame<FreeDrawingScene>();

    GamePrelude::registerGame<KeytarScene>();
    GamePrelude::registerGame<DrumScene>();
    GamePrelude::registerGame<XylofonScene>();
    GamePrelude::registerGame<TubaScene>();
    GamePrelude::registerGame<AccordionScene>();

    GamePrelude::registerGame<WhackAPuppetScene>();
    GamePrelude::registerGame<TicTacToeScene>();
}

bool GameApp::applicationDidFinishLaunching() {
    auto& manager = engine::SceneManager::getInstance();
    manager.setDesignHeight(DESIGN_HEIGHT);
    manager.setContentScaleFactor(1.0f);
    manager.setAnimationInterval(FRAME_INTERVAL);
    // The move leaves `platform` null, so this step can run only once per object.
    context = std::make_unique<AppContext>(std::move(platform));
    registerGames();
    manager.runWithScene(screen::makeScene<SplashScene>());
    return true;
}

void GameApp::applicationDidEnterBackground() {
    System::getInstance()->appState.gameHistory.appHidden();
    auto& audio = engine::AudioEngine::getInstance();
    // Effects end for good, while the music is only paused, which is what lets the foreground
    // callback resume it.
    audio.stopAllEffects();
    audio.pauseBackgroundMusic();
    engine::SceneManager::getInstance().stopAnimation();
}

void GameApp::applicationWillEnterForeground() {
    System::getInstance()->appState.gameHistory.appShown();
    engine::AudioEngine::getInstance().resumeBackgroundMusic();
    engine::SceneManager::getInstance().startAnimation();
}
