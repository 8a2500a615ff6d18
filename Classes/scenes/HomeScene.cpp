/*
 * Builds the hub from its layout and runs three independent kinds of motion on it. The characters'
 * frame animations restart themselves through their own action sequences, the doors' bobbing is
 * driven from the frame update, and the fly-in of logo and ring is a chain of actions started
 * once. A flag in the application state, which outlives the scene, decides whether that fly-in
 * runs. The layout must be loaded first, since the motions take their resting places from its
 * nodes. Doors change the scene directly, while the grown-ups button and the back key go through
 * the gate.
 */
#include "Classes/scenes/HomeScene.h"

#include <cstdlib>

#include "Classes/scenes/ClipsScene.h"
#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/MoreAppsScene.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/scenes/VideoPlayerScene.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/System.h"
#include "Classes/ui/Capcha.h"
#include "Classes/ui/UiBuilder.h"
#include "Classes/ui/WaveMover.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"

namespace {
// Shared by both gates opened here, the one for leaving and the one for grown-ups.
constexpr int GATE_Z_ORDER = 4;
}

bool HomeScene::init() {
    if (!Layer::init()) return false;
    screen::track("Home");
    setupBackButton();
    initGraphics();
    screen::playMusic("home/music.wav");
    scheduleUpdate();
    return true;
}

void HomeScene::initGraphics() {
    builder = UiBuilder::create("home/home.xml", "");
    builder->addCallback("forParents", [this](const std::string& id) { forParentsCallback(id); });
    builder->addCallback("video", [this](const std::string& id) { videoCallback(id); });
    builder->addCallback("games", [this](const std::string& id) { gamesCallback(id); });
    builder->addCallback("clips", [this](const std::string& id) { clipsCallback(id); });
    builder->addCallback("moreApps", [this](const std::string& id) { navigateToMoreApps(id); });
    builder->addCallback("logo", [this](const std::string& id) { logoCallback(id); });
    logo = builder->getNodeById("logo");
    ring = builder->getNodeById("ring");
    // These casts are unchecked: the three ids must name sprites in the layout.
    historiasRef = static_cast<engine::Sprite*>(builder->getNodeById("historias_ref"));
    juegosRef = static_cast<engine::Sprite*>(builder->getNodeById("juegos_ref"));
    clipsRef = static_cast<engine::Sprite*>(builder->getNodeById("clips_ref"));
    addChild(builder);

    animateCharacter("historias", historiasRef);
    animateCharacter("clips", clipsRef);
    animateCharacter("juegos", juegosRef);
    if (!System::getInstance()->appState.homeWasAnimated) animate();
    setupButtonWaves();
}

// Finds the sheet and image prefix in the layout's configuration under the character's name, then
// takes the number of frames from the sheet's own list. Images must be numbered from 0 without
// gaps: prefix "a_" and three entries ask for a_0.png, a_1.png and a_2.png. Without a "frames"
// entry the count is 0, and the sprite keeps its laid-out picture and is not animated.
void HomeScene::animateCharacter(const std::string& name, engine::Sprite* sprite) {
    const CfgReader config("home/home.xml", "");
    const std::string plist = config.getString(name + "PList");
    const std::string prefix = config.getString(name + "ImagePrefix");
    const engine::ValueMap dictionary = engine::FileUtils::getInstance().getValueMapFromFile(plist);
    const auto frameList = dictionary.find("frames");
    const size_t count =
        frameList == dictionary.end() ? 0 : frameList->second.asValueMap().size();
    auto& cache = engine::SpriteFrameCache::getInstance();
    cache.addSpriteFramesWithFile(plist);

    std::vector<engine::SpriteFrame*> frames;
    for (size_t i = 0; i < count; ++i)
        frames.push_back(cache.getSpriteFrameByName(prefix + std::to_string(i) + ".png"));
    if (frames.empty()) return;
    sprite->setSpriteFrame(frames[0]);
    animateSprite(sprite, engine::Animation::createWithSpriteFrames(frames, 0.05f));
}

void HomeScene::animateSprite(engine::Sprite* sprite, engine::Animation* animation) {
    // lrand48 gives 0 to 2^31 - 1, so the pause is at least 2 and just under 10 seconds; a draw of
    // 1073741824 gives 0.5 * 8 + 2 = 6. A new draw each round keeps the characters out of step.
    const double wait = static_cast<double>(lrand48()) / 2147483648.0 * 8.0 + 2.0;
    // The callback carries this reference, so the animation is still alive when the next round
    // starts. The bare sprite pointer is enough, as the sequence runs on that sprite.
    engine::RefPtr<engine::Animation> kept(animation);
    sprite->runAction(engine::Sequence::create(
        {engine::DelayTime::create(static_cast<float>(wait)), engine::Animate::create(animation),
         engine::CallFunc::create([sprite, kept] { animateSprite(sprite, kept.get()); })}));
}

// Takes the laid-out places and scale as targets before moving logo and ring to their starting
// state; the other way round, the fly-in would end where it began. Two layout nodes serve just to
// hold that starting state.
void HomeScene::animate() {
    ringTargetPosition = ring->getPosition();
    ring->setPosition(builder->getNodeById("ringInitialPosition")->getPosition());
    logoTargetScale = engine::Vec2(logo->getScaleX(), logo->getScaleY());
    logoTargetPosition = logo->getPosition();
    const engine::Node* initial = builder->getNodeById("logoInitialState");
    logo->setScale(initial->getScaleX(), initial->getScaleY());
    logo->setPosition(initial->getPosition());
    runAction(engine::Sequence::create({engine::DelayTime::create(logoAnimationDelay),
                                        engine::CallFunc::create([this] { animateLogo(); })}));
    // Set when the fly-in is scheduled, not when it ends, so leaving the hub halfway does not
    // bring it back on the next visit.
    System::getInstance()->appState.homeWasAnimated = true;
}

// Needs the targets stored by animate(). The three actions run side by side with the same length
// and easing, so scale, logo and ring settle together.
void HomeScene::animateLogo() {
    screen::playEffect("home/menu_intro.wav");
    logo->runAction(engine::EaseElasticOut::create(
        engine::ScaleTo::create(logoAnimationTime, logoTargetScale.x, logoTargetScale.y)));
    logo->runAction(engine::EaseElasticOut::create(
        engine::MoveTo::create(logoAnimationTime, logoTargetPosition)));
    ring->runAction(engine::EaseElasticOut::create(
        engine::MoveTo::create(logoAnimationTime, ringTargetPosition)));
}

// Each door shares its phase with one character, so the two bob as a pair, while the pairs are
// offset by pi/4 (0.785398) from one another.
void HomeScene::setupButtonWaves() {
    hookWaveMover(builder->getNodeById("video"), 0.0f);
    hookWaveMover(builder->getNodeById("games"), 0.785398f);
    hookWaveMover(builder->getNodeById("clip"), 1.570796f);
    hookWaveMover(historiasRef, 0.0f);
    hookWaveMover(juegosRef, 0.785398f);
    hookWaveMover(clipsRef, 1.570796f);
}

// Reads the node's position once, so the node must already be at its resting place. The centre
// lies one waveSize to its left: a node at x 300 gets a centre at x 294.
void HomeScene::hookWaveMover(engine::Node* node, float phase) {
    const engine::Vec2 center = node->getPosition() - engine::Vec2(waveSize, 0.0f);
    WaveMover* mover = WaveMover::create(center, waveSize, waveSpeed, phase);
    mover->moveBy(node, 0.0f);
    node->addChild(mover);
    waveMovers.emplace_back(mover, node);
}

void HomeScene::update(float dt) {
    for (auto& [mover, node] : waveMovers) mover->update(node, dt);
}

void HomeScene::setupBackButton() {
    exitGateOpen = false;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyReleased = [this](engine::KeyCode code, engine::Event*) {
        // One gate at a time: further presses are ignored while it is open. Both callbacks clear
        // the flag, or the back key would stay dead after the gate was dismissed.
        if (exitGateOpen || code != engine::KeyCode::Back) return;
        exitGateOpen = true;
        Capcha::setup(
            this,
            [this] {
                exitGateOpen = false;
                System::getInstance()->exitApplication();
            },
            [this] { exitGateOpen = false; }, GATE_Z_ORDER)
            ->showExitNote();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

// The check comes before the sound, so a second door pressed during a change neither plays its
// effect nor asks for another scene. The other doors follow the same order.
void HomeScene::videoCallback(const std::string&) {
    if (TrelTransition::isChangePending()) return;  // the other finger's door won
    screen::playEffect("home/btn_chapters.wav");
    TrelTransition::changeScene<VideoPlayerScene>();
}

void HomeScene::clipsCallback(const std::string&) {
    if (TrelTransition::isChangePending()) return;  // the other finger's door won
    screen::playEffect("home/btn_clips.wav");
    TrelTransition::changeScene<ClipsScene>();
}

void HomeScene::gamesCallback(const std::string&) {
    if (TrelTransition::isChangePending()) return;  // the other finger's door won
    screen::playEffect("home/btn_games.wav");
    TrelTransition::changeScene<ParkSelectorScene>();
}

void HomeScene::navigateToMoreApps(const std::string&) {
    if (TrelTransition::isChangePending()) return;  // the other finger's door won
    screen::playEffect("home/btn_apps.wav");
    TrelTransition::changeScene<MoreAppsScene>();
}

void HomeScene::forParentsCallback(const std::string&) {
    // Opening the gate changes nothing yet; the scene change is requested from the gate's
    // callback.
    Capcha::setup(this, [] { TrelTransition::changeScene<ForParentsScene>(); }, GATE_Z_ORDER);
}

void HomeScene::logoCallback(const std::string&) {
    System::getInstance()->trackEvent("UserBehaviour", "click", "LOGO", 0);
}
