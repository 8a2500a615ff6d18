/*
 * Puts three logos on a white stage and then hands over to the home screen. The set-up starts the
 * catalogue's work and the jingle, then sets off a chain of timed actions that enlarge the logos
 * in turn. Independently of that chain, the per-frame update polls the catalogue and the audio
 * engine and leaves when both are done, so the animation's length does not hold the screen.
 */
#include "Classes/scenes/SplashScene.h"

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/System.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

bool SplashScene::init() {
    if (!Layer::init()) return false;
    screen::track("Splash");

    const auto& manager = engine::SceneManager::getInstance();
    const engine::Size size = manager.getVisibleSize();
    const engine::Vec2 origin = manager.getVisibleOrigin();
    auto* background = engine::Sprite::create("splash/pixel_white.png");
    background->setPosition(size.width * 0.5f + origin.x, size.height * 0.5f + origin.y);
    // The scale multiplies the picture's own size, so a picture of one by one pixel fills the
    // visible area exactly.
    background->setScale(size.width, size.height);
    addChild(background);

    scheduleUpdate();
    System* system = System::getInstance();
    AppBundles::get()->start();
    // On Windows no jingle is started here, so the wait for silence in update does not depend on
    // it.
    if (system->getPlatformString() != "Windows")
        engine::AudioEngine::getInstance().playBackgroundMusic("splash/music.wav", false);
    createSplashAnimation();
    return true;
}

void SplashScene::createSplashAnimation() {
    const auto& manager = engine::SceneManager::getInstance();
    const engine::Size size = manager.getVisibleSize();
    const engine::Vec2 origin = manager.getVisibleOrigin();
    const char* files[3] = {"splash/brimwick.png", "splash/zandu.png", "splash/fennet.png"};
    const float offsets[3] = {-335.0f, -40.0f, 295.0f};
    const float y = size.height * 0.5f + origin.y + 20.0f;
    for (size_t i = 0; i < logos.size(); ++i) {
        logos[i] = engine::Sprite::create(files[i]);
        logos[i]->setPosition(size.width * 0.5f + origin.x + offsets[i], y);
        // Zero scale keeps a logo invisible until scaleLogo grows it to full size.
        logos[i]->setScale(0.0f);
    }
    for (engine::Sprite* logo : logos) addChild(logo);
    startSplashAnimation();
}

void SplashScene::startSplashAnimation() {
    // The delays add up: the logos start at about 0.025, 0.725 and 1.525 seconds, and as each
    // takes one second the last settles near 2.525.
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.025f), engine::CallFunc::create([this] { animateLogo0(); }),
         engine::DelayTime::create(0.7f), engine::CallFunc::create([this] { animateLogo1(); }),
         engine::DelayTime::create(0.8f), engine::CallFunc::create([this] { animateLogo2(); })}));
}

void SplashScene::animateLogo0() { scaleLogo(logos[0]); }
void SplashScene::animateLogo1() { scaleLogo(logos[1]); }
void SplashScene::animateLogo2() { scaleLogo(logos[2]); }

void SplashScene::scaleLogo(engine::Sprite* logo) {
    logo->runAction(engine::EaseElasticOut::create(engine::ScaleTo::create(1.0f, 1.0f), 0.5f));
}

void SplashScene::update(float) {
    const bool musicPlaying = engine::AudioEngine::getInstance().isBackgroundMusicPlaying();
    if (leaving) return;
    if (!AppBundles::get()->finishedStart()) return;
    if (musicPlaying) return;
    // Set before the change is requested, so later frames return early and ask only once.
    leaving = true;
    TrelTransition::changeScene<HomeScene>();
}
