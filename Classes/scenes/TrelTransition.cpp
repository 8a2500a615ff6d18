/*
 * Changes screens behind a starry backdrop that sweeps from right to left, and records which
 * screen is current and which came before. changeTo builds the new scene, updates the records and
 * hands a transition to the SceneManager; init prepares the backdrop, onEnter runs it across, and
 * the scenes are swapped half-way. The records sit in AppState: changePending lasts from the
 * request until onExit, while changingScenes is true only while the new scene is being built.
 */
#include "Classes/scenes/TrelTransition.h"

#include <cstdio>

#include "Classes/system/System.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int VIEW_Z_ORDER = 5;
constexpr int STAR_COUNT = 12;
constexpr engine::Vec2 STAR_POSITIONS[STAR_COUNT] = {
    {-300, -250}, {-300, 150}, {-550, 175}, {-550, -150}, {250, 300},  {150, -230},
    {100, 150},   {-150, -300}, {550, -300}, {400, 300},  {450, 0},    {750, -100}};

}  // namespace

TrelTransition* TrelTransition::create(float duration, engine::Scene* incoming) {
    return engine::create<TrelTransition>(duration, incoming);
}

bool TrelTransition::init(float duration, engine::Scene* incoming) {
    // The base must have stored the duration first, because setupTransitionView uses _duration for
    // the stars.
    if (!TransitionSlideInR::init(duration, incoming)) return false;
    setupTransitionView();
    return true;
}

void TrelTransition::changeTo(engine::Scene* (*makeScene)()) {
    AppState::Navigation& navigation = System::getInstance()->appState.navigation;
    // Refuses a second request, such as a double press, before a scene is built for it.
    if (navigation.changePending) {
        ENGINE_LOGI("TrelTransition", "a screen change is already under way; ignoring another");
        return;
    }
    navigation.changingScenes = true;
    navigation.changePending = true;
    engine::Scene* scene = nullptr;
    try {
        scene = makeScene();
    } catch (...) {
        // Both flags are cleared before rethrowing; a changePending left set would make every
        // later request be ignored.
        navigation.changingScenes = false;
        navigation.changePending = false;
        throw;
    }
    navigation.changingScenes = false;
    if (!scene) {
        navigation.changePending = false;
        return;
    }
    // Reached only with a finished scene, so a failed build leaves both ids as they were.
    navigation.prevSceneId = navigation.currentSceneId;
    navigation.currentSceneId = scene->getName();
    engine::SceneManager::getInstance().replaceScene(create(DURATION, scene));
}

std::string TrelTransition::getPrevSceneId() {
    const AppState::Navigation& navigation = System::getInstance()->appState.navigation;
    // While the new screen's init runs, the ids have not moved yet, so the screen being left is
    // still the current one. Going from HomeScene to ParkSelectorScene, the answer is "HomeScene"
    // both during init and afterwards.
    return navigation.changingScenes ? navigation.currentSceneId : navigation.prevSceneId;
}

const std::string& TrelTransition::getCurrentSceneId() {
    return System::getInstance()->appState.navigation.currentSceneId;
}

bool TrelTransition::isChangePending() {
    return System::getInstance()->appState.navigation.changePending;
}

void TrelTransition::onExit() {
    // The transition leaves the stage when it finished, and also when something replaced it
    // half-way (the browser's "home" message): either way the change is over.
    TransitionScene::onExit();
    System::getInstance()->appState.navigation.changePending = false;
}

void TrelTransition::setupTransitionView() {
    const auto& manager = engine::SceneManager::getInstance();
    const engine::Size size = manager.getVisibleSize();
    const engine::Vec2 origin = manager.getVisibleOrigin();

    transitionView = engine::Layer::create();
    auto* backdrop = engine::Sprite::create("transitions/bg.png");
    backdrop->setScale(8.0f);
    transitionView->addChild(backdrop);

    char file[32];
    for (int i = 0; i < STAR_COUNT; ++i) {
        // The remainder cycles through four pictures, so i = 5 uses star2.png and each picture
        // appears three times. The longest name is 21 characters and fits the buffer with its
        // terminator.
        std::snprintf(file, sizeof file, "transitions/star%d.png", i % 4 + 1);
        auto* star = engine::Sprite::create(file);
        star->setScale(2.0f);
        star->setPosition(STAR_POSITIONS[i]);
        // Lasts the whole transition, so the stars keep turning through both sweeps.
        star->runAction(engine::RotateBy::create(_duration, -300.0f));
        transitionView->addChild(star);
    }
    // Starts beyond the right edge, at x = 1800 for a width of 1000 and origin 0. The casts drop
    // the fraction so that the view starts on whole coordinates.
    transitionView->setPosition(static_cast<float>(static_cast<int>(size.width * 1.8f + origin.x)),
                                static_cast<float>(static_cast<int>(size.height * 0.5f + origin.y)));
    addChild(transitionView, VIEW_Z_ORDER);
}

void TrelTransition::onEnter() {
    // The engine's own start (input off, scenes told, then sceneOrder and initScenes); the
    // slide-in's own moves are not wanted: only the backdrop moves.
    engine::TransitionScene::onEnter();
    auto& audio = engine::AudioEngine::getInstance();
    // Silences the old screen's effects first; after the next line it would cut off the
    // transition's own sound too.
    audio.stopAllEffects();
    audio.playEffect("commons/screen_next.wav", false, 1.0f, 0.0f, 1.0f);
    // The order matters: the swap happens while the backdrop is over the middle of the screen, and
    // finish waits until the second sweep has carried it off.
    transitionView->runAction(engine::Sequence::create(
        {inAction(), engine::CallFunc::create([this] { swapScenes(); }), outAction(),
         engine::CallFunc::create([this] { finish(); })}));
}

void TrelTransition::sceneOrder() { _isInSceneOnTop = false; }

// Keeps the incoming scene out of sight until swapScenes, so the first sweep passes over the old
// screen alone.
void TrelTransition::initScenes() { _inScene->setVisible(false); }

// One half of the backdrop's path, in half of the duration. For a width of 1000 it moves -1299.5:
// from 1800 to 500.5, about the centre, and then to -799, beyond the left edge.
engine::FiniteTimeAction* TrelTransition::sweep() const {
    const double winWidth = engine::SceneManager::getInstance().getWinSize().width;
    const auto distance = static_cast<float>(-(winWidth * 1.3 - 0.5));
    return engine::MoveBy::create(_duration * 0.5f, engine::Vec2(distance, 0.0f));
}

engine::FiniteTimeAction* TrelTransition::inAction() { return sweep(); }

engine::FiniteTimeAction* TrelTransition::outAction() { return sweep(); }

void TrelTransition::swapScenes() { hideOutShowIn(); }
