#include "Classes/GameApp.h"

#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/SplashScene.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Platform.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/SceneManager.h"

// Each game screen joins the app when its header exists; until then its button leads nowhere.
#if __has_include("Classes/games/painting/PaintingScene.h")
#include "Classes/games/painting/PaintingScene.h"
#define TREL_HAS_PAINTING 1
#endif
#if __has_include("Classes/games/painting/FreeDrawingScene.h")
#include "Classes/games/painting/FreeDrawingScene.h"
#define TREL_HAS_FREEDRAWING 1
#endif
#if __has_include("Classes/games/music/KeytarScene.h")
#include "Classes/games/music/KeytarScene.h"
#define TREL_HAS_KEYTAR 1
#endif
#if __has_include("Classes/games/music/DrumScene.h")
#include "Classes/games/music/DrumScene.h"
#define TREL_HAS_DRUM 1
#endif
#if __has_include("Classes/games/music/XylofonScene.h")
#include "Classes/games/music/XylofonScene.h"
#define TREL_HAS_XYLOFON 1
#endif
#if __has_include("Classes/games/music/TubaScene.h")
#include "Classes/games/music/TubaScene.h"
#define TREL_HAS_TUBA 1
#endif
#if __has_include("Classes/games/music/AccordionScene.h")
#include "Classes/games/music/AccordionScene.h"
#define TREL_HAS_ACCORDION 1
#endif
#if __has_include("Classes/games/puppets/WhackAPuppetScene.h")
#include "Classes/games/puppets/WhackAPuppetScene.h"
#define TREL_HAS_WHACK 1
#endif
#if __has_include("Classes/games/puppets/TicTacToeScene.h")
#include "Classes/games/puppets/TicTacToeScene.h"
#define TREL_HAS_TICTACTOE 1
#endif

namespace {
constexpr float DESIGN_HEIGHT = 768.0f;
constexpr double FRAME_INTERVAL = 1.0 / 60.0;
}  // namespace

GameApp::GameApp(std::unique_ptr<Platform> platform_) : platform(std::move(platform_)) {}

GameApp::~GameApp() = default;

void GameApp::registerGames() {
#ifdef TREL_HAS_PAINTING
    ParkSelectorScene::setGameOpener("painting", &TrelTransition::changeScene<PaintingScene>);
#endif
#ifdef TREL_HAS_FREEDRAWING
    ParkSelectorScene::setGameOpener("freedrawing", &TrelTransition::changeScene<FreeDrawingScene>);
#endif
#ifdef TREL_HAS_KEYTAR
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<KeytarScene>);
#endif
#ifdef TREL_HAS_DRUM
    ParkSelectorScene::setGameOpener("drum", &TrelTransition::changeScene<DrumScene>);
#endif
#ifdef TREL_HAS_XYLOFON
    ParkSelectorScene::setGameOpener("xylofon", &TrelTransition::changeScene<XylofonScene>);
#endif
#ifdef TREL_HAS_TUBA
    ParkSelectorScene::setGameOpener("tuba", &TrelTransition::changeScene<TubaScene>);
#endif
#ifdef TREL_HAS_ACCORDION
    ParkSelectorScene::setGameOpener("accordion", &TrelTransition::changeScene<AccordionScene>);
#endif
#ifdef TREL_HAS_WHACK
    ParkSelectorScene::setGameOpener("whack", &TrelTransition::changeScene<WhackAPuppetScene>);
#endif
#ifdef TREL_HAS_TICTACTOE
    ParkSelectorScene::setGameOpener("tictactoe", &TrelTransition::changeScene<TicTacToeScene>);
#endif
}

bool GameApp::applicationDidFinishLaunching() {
    auto& manager = engine::SceneManager::getInstance();
    manager.setDesignHeight(DESIGN_HEIGHT);
    manager.setContentScaleFactor(1.0f);
    manager.setAnimationInterval(FRAME_INTERVAL);
    System::getInstance()->init(std::move(platform));
    registerGames();
    manager.runWithScene(SplashScene::createScene());
    return true;
}

void GameApp::applicationDidEnterBackground() {
    auto& audio = engine::AudioEngine::getInstance();
    audio.stopAllEffects();
    audio.pauseBackgroundMusic();
    engine::SceneManager::getInstance().stopAnimation();
}

void GameApp::applicationWillEnterForeground() {
    engine::AudioEngine::getInstance().resumeBackgroundMusic();
    engine::SceneManager::getInstance().startAnimation();
}
