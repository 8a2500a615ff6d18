/*
 * Turns the sideways drag of one finger into bellows movement, music volume and a start or pause
 * of the tune. A map of fingers that are down is polled once a frame in update, which picks a
 * driver, moves the wheel, star and bellows by its shift, and averages the speed. That average
 * sets the volume and switches the music, the fountain and the trumpet pulse. init must create the
 * fountain before setupAccordion, which places it, and leaving the screen latches the volume at
 * full.
 */
#include "Classes/games/music/AccordionScene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/FingerTracking.h"
#include "Classes/ui/FountainParticles.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"

bool AccordionScene::init() {
    if (!Layer::init()) return false;
    overCounter = instrument.addCounter("ACCORDION_trumpet_over");
    downCounter = instrument.addCounter("ACCORDION_trumpet_down");
    startsCounter = instrument.addCounter("ACCORDION_music_starts");
    instrument.open(this, GAME, [this] { exitCallback(); });
    const CfgReader& config = instrument.getConfig();
    volumeSpeedFactor = config.getFloat("MusicVolumeSpeedFactor");
    minSpeedToPlay = config.getFloat("MinTimeToPlayMusic");
    trumpetScale = config.getFloat("TrumpetScaleAnimation");
    trumpetTime = config.getFloat("TrumpetTimeAnimation");

    // Pressing the trumpet pictures only counts.
    UiBuilder* builder = instrument.getBuilder();
    builder->addCallback("trumpet_down",
                         [this](const std::string&) { instrument.count(downCounter); });
    builder->addCallback("trumpet_over",
                         [this](const std::string&) { instrument.count(overCounter); });

    fountain = FountainParticles::create(SPARKLE_FILE);
    addChild(fountain, Instrument::PARTICLES_Z_ORDER);
    setupAccordion();

    speedSamples.fill(0.f);
    averageSpeed = 0.f;
    sampleIndex = 0;

    auto& audio = engine::AudioEngine::getInstance();
    audio.stopBackgroundMusic(false);
    // The tune is started and paused at once, so update only has to resume and pause it, and it
    // keeps its place between pumps.
    audio.playBackgroundMusic(builder->getBundlePath() + "accordion/music.wav", true);
    audio.pauseBackgroundMusic();
    musicPlaying = false;
    leaving = false;
    return true;
}

void AccordionScene::setupAccordion() {
    bellows = instrument.node("accordion");
    if (!bellows) throw std::runtime_error("'accordion' not found");
    wheel = instrument.node("wheel");
    if (!wheel) throw std::runtime_error("'wheel' not found");
    star = instrument.node("star");
    if (!star) throw std::runtime_error("'star' not found");
    trumpetDown = instrument.node("trumpet_down");
    trumpetOver = instrument.node("trumpet_over");

    if (trumpetOver) {
        const float height = trumpetOver->getBoundingBox().size.height;
        // Scaled about its centre, the picture grows by half the extra height at each end, so
        // raising it by that half keeps its lower edge still. With scale 1.2 and height 100 the
        // rise is 10.
        trumpetRise = (trumpetScale - 1.f) * height * 0.5f;
        const engine::Vec2 mouth{trumpetOver->getPositionX(),
                                 trumpetOver->getPositionY() + height / 1.8f};
        engine::Node* parent = trumpetOver->getParent();
        fountain->setEmisionPoint(
            fountain->convertToNodeSpace(parent ? parent->convertToWorldSpace(mouth) : mouth));
    }
    fountain->setFollowTouch(false);
    fountain->setOnlyOnTouch(false);
    fountain->getParams()->color = engine::Color3B{255, 255, 255};
    fountain->getParams()->duration = 2.5f;

    trumpetAnimating = false;
    wheelMinX = wheel->getPositionX();
    engine::Node* limit = instrument.node("wheelLimit");
    wheelMaxX = limit ? limit->getPositionX() : wheelMinX;
    // Distance from the wheel's x to the bellows' left edge, taken at rest. With bellows at 300,
    // 200 wide, and the wheel at 180 it is 20; update keeps it constant while the width changes.
    accordionOffset = bellows->getPositionX() - bellows->getBoundingBox().size.width / 2.f -
                      wheel->getPositionX();

    trackFingers(this, touches);

    scheduleUpdate();
    tracking = false;
}

void AccordionScene::update(float dt) {
    engine::Node* wheelParent = wheel->getParent();
    const auto inWheelSpace = [wheelParent](const engine::Vec2& world) {
        return wheelParent ? wheelParent->convertToNodeSpace(world) : world;
    };

    // 1. The driving finger: the one that drove last, else the first one on the wheel.
    auto candidate = touches.find(trackedTouch);
    // The last driver is looked up by id alone, so it keeps the wheel even after sliding off it.
    // Only once it has lifted is another finger sought, and that one must be on the wheel.
    if (candidate == touches.end()) {
        candidate = std::find_if(touches.begin(), touches.end(), [&](const auto& entry) {
            return wheel->getBoundingBox().containsPoint(inWheelSpace(entry.second));
        });
    }
    const bool driver = candidate != touches.end();
    float d = 0.f;
    if (driver) {
        const float x = std::clamp(inWheelSpace(candidate->second).x, wheelMinX, wheelMaxX);
        // A shift counts only if the same finger drove in the last frame. Otherwise a new finger
        // would make the wheel jump by its distance from the old one.
        if (tracking && trackedTouch == candidate->first) d = x - lastX;
        lastX = x;
    }

    // 2. The wheel, the star and the bellows follow the shift counted since the last frame.
    float speed = 0.f;
    if (tracking) {
        const float wheelX = wheel->getPositionX();
        // The wheel keeps its distance from the finger, so clamping the finger's x is not enough
        // and the shift is cut as well. With the wheel at 290, a limit of 300 and a shift of 25, d
        // becomes 10.
        if (wheelX + d > wheelMaxX) d = wheelMaxX - wheelX;
        if (wheelX + d < wheelMinX) d = wheelMinX - wheelX;
        // The sign is dropped, so pushing and pulling both drive the music, and the cut shift is
        // used, so pressing on against an end stop counts as standing still.
        speed = std::fabs(std::trunc(d / dt));
        wheel->setPositionX(wheelX + d);
        star->setPositionX(star->getPositionX() + d);
        star->setRotation(star->getRotation() + d);
        const float range = wheelMaxX - wheelMinX;
        const float travelled = range > 0.f ? (wheel->getPositionX() - wheelMinX) / range : 0.f;
        // The scale runs from 1 with the wheel at its start to a third at the limit. It must be
        // set before the position below, which reads the scaled width.
        bellows->setScaleX(1.f - travelled / 1.5f);
        bellows->setPositionX(wheel->getPositionX() + accordionOffset +
                              bellows->getBoundingBox().size.width / 2.f);
    }

    // 3. The rolling mean over the last 20 frames.
    sampleIndex = static_cast<uint8_t>((sampleIndex + 1) % SPEED_SAMPLES);
    // sampleIndex now points at the oldest sample, whose share must leave the mean before the slot
    // is overwritten. If all 20 samples are 100 and the new speed is 300, the mean becomes 100 - 5
    // + 15 = 110.
    averageSpeed = averageSpeed - speedSamples[sampleIndex] / SPEED_SAMPLES + speed / SPEED_SAMPLES;
    speedSamples[sampleIndex] = speed;

    // 4. The volume follows the mean speed.
    volume = leaving ? 1.f : std::min(averageSpeed / volumeSpeedFactor, 1.f);
    auto& audio = engine::AudioEngine::getInstance();
    audio.setBackgroundMusicVolume(volume);

    // 5, 6. Start and pause; equal values change nothing.
    if (!musicPlaying && averageSpeed > minSpeedToPlay) {
        audio.resumeBackgroundMusic();
        musicPlaying = true;
        instrument.count(startsCounter);
        fountain->start();
        // musicPlaying must already be true here, because moveTrumpet returns at once without it.
        moveTrumpet();
    } else if (musicPlaying && averageSpeed < minSpeedToPlay) {
        audio.pauseBackgroundMusic();
        musicPlaying = false;
        fountain->stop();
    }

    // 7.
    tracking = driver;
    if (driver) trackedTouch = candidate->first;
}

// Runs one pulse and calls itself again from the end of the trumpetDown sequence, so the trumpet
// pulses for as long as the music plays. After a pause the current pulse finishes and the next
// call stops the chain; trumpetAnimating keeps a quick restart from stacking a second one.
void AccordionScene::moveTrumpet() {
    if (!musicPlaying || trumpetAnimating || !trumpetDown || !trumpetOver) return;
    trumpetAnimating = true;
    const float half = trumpetTime / 2.f;
    trumpetDown->runAction(engine::Sequence::create(
        {engine::EaseOut::create(engine::ScaleTo::create(half, trumpetScale), 0.5f),
         engine::EaseIn::create(engine::ScaleTo::create(half, 1.f), 0.5f),
         engine::CallFunc::create([this] {
             trumpetAnimating = false;
             moveTrumpet();
         })}));
    trumpetOver->runAction(engine::Sequence::create(
        {engine::EaseOut::create(engine::ScaleTo::create(half, 1.f, trumpetScale), 0.5f),
         engine::EaseIn::create(engine::ScaleTo::create(half, 1.f), 0.5f)}));
    // Runs alongside the vertical stretch above. Equal moves up and down bring the node back to
    // its place, so repeated pulses do not drift.
    trumpetOver->runAction(engine::Sequence::create(
        {engine::EaseOut::create(engine::MoveBy::create(half, engine::Vec2(0.f, trumpetRise)),
                                 0.5f),
         engine::EaseIn::create(engine::MoveBy::create(half, engine::Vec2(0.f, -trumpetRise)),
                                0.5f)}));
}

void AccordionScene::restoreVolume() {
    // Set first, as update may still run during the transition and would otherwise turn the volume
    // down again with the mean speed.
    leaving = true;
    engine::AudioEngine::getInstance().setBackgroundMusicVolume(1.f);
}

void AccordionScene::onExitTransitionDidStart() {
    restoreVolume();
    Layer::onExitTransitionDidStart();
}

void AccordionScene::onExit() {
    restoreVolume();
    Layer::onExit();
}

void AccordionScene::exitCallback() {
    instrument.exit([this] { restoreVolume(); });
}
