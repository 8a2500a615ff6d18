/*
 * Runs two overlaid groups of drum keys, one that sounds and a coloured one whose opacity shows
 * how long the current quick row is. A touch goes through touchDrum, which feeds the row, sets a
 * target opacity and bounces the drum. update then moves the shown opacity towards that target
 * frame by frame, and a pause in the drumming sets the target back to zero.
 */
#include "Classes/games/music/DrumScene.h"

#include <algorithm>

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"

bool DrumScene::init() {
    if (!Layer::init()) return false;
    drumCounters[0] = instrument.addCounter("DRUM_bigDrumhead");
    drumCounters[1] = instrument.addCounter("DRUM_drumhead");
    drumCounters[2] = instrument.addCounter("DRUM_cymbal");
    instrument.open(this, GAME, [this] { exitCallback(); });
    const CfgReader& config = instrument.getConfig();
    scaleDelta = config.getFloat("DrumScaleDeltaAnimation");
    pulseTime = config.getFloat("DrumTimeAnimation");
    row.start(config);
    fadeSpeed = static_cast<int16_t>(config.getInt("FadeSpeed"));

    // Both groups answer touches with a bounce, but only the first plays, lights up and preloads
    // notes, so a hit is not heard twice.
    setupKeys("body", "body", true);
    setupKeys("bodycolor", "body", false);
    modeNodes[Plain] = instrument.node("bodynormal");
    modeNodes[Colored] = instrument.node("bodycolor");

    engine::AudioEngine::getInstance().stopBackgroundMusic(false);
    setupDrumsOpacity();
    scheduleUpdate();
    particles = instrument.addSparkles(Sparkle::WhiteKeyRow);
    return true;
}

void DrumScene::setupKeys(const std::string& prefix, const std::string& sound, bool playsSound) {
    std::function<void(uint32_t)> play;
    if (playsSound) play = [this, sound](uint32_t index) { playSound(sound, index); };
    const Instrument::KeyGroup group =
        instrument.setupKeys(prefix, Instrument::Pressed::KeyUntouched, std::move(play));
    group.helper->setTouchBeginCallback(
        [this, playsSound](engine::Node* key, engine::Node* pressed) {
            // The kit that sounds lights up (the coloured kit lies on the same spots).
            if (playsSound) instrument.lightUp(key);
            touchDrum(key, pressed);
        });
    // Lifting the finger does nothing, since the bounce started by the touch runs to its end by
    // itself.
    group.helper->setTouchEndCallback([](engine::Node*, engine::Node*) {});
    if (playsSound) instrument.preloadNotes(sound, group.helper->getKeyCount());
}

void DrumScene::playSound(const std::string& sound, uint32_t index) {
    instrument.playNote(sound, index);
    // Only the first three keys have counters; the check keeps higher indices, which still sound,
    // inside the array.
    if (index < 3) instrument.count(drumCounters[index]);
}

void DrumScene::touchDrum(engine::Node*, engine::Node* pressed) {
    if (row.note()) {
        setDrumsOpacity();
        if (row.sparkles()) particles->start();
    }
    const float half = pulseTime / 2.f;
    pressed->runAction(engine::Sequence::create(
        {engine::EaseElasticOut::create(engine::ScaleTo::create(half, 1.f - scaleDelta)),
         engine::EaseElasticIn::create(engine::ScaleTo::create(half, 1.f))}));
}

void DrumScene::setupDrumsOpacity() {
    targetOpacity = currentOpacity = 0;
    for (const auto& [mode, group] : modeNodes)
        if (group) group->setVisible(true);
    if (engine::Node* colored = modeNodes[Colored]) {
        // Cascading passes the group's opacity on to its children, so the whole kit fades as one.
        colored->setCascadeOpacityEnabled(true);
        colored->setOpacity(0);
    }
}

void DrumScene::setDrumsOpacity() {
    // "KeysInRowToParticle" is at least 1 (it divides); the configuration guarantees it.
    const auto full = static_cast<uint32_t>(row.keysInRowToParticle);
    // Capping the row at full keeps the result within 255, and multiplying before the integer
    // division keeps the steps in between. With full at 10, a row of 4 gives 102 and a row of 15
    // gives 255.
    targetOpacity = static_cast<int16_t>(std::min(row.keysInRow, full) * 255u / full);
}

void DrumScene::applyDrumsOpacity() {
    if (currentOpacity < targetOpacity) {
        currentOpacity = static_cast<int16_t>(currentOpacity + fadeSpeed);
    } else if (currentOpacity > targetOpacity) {
        currentOpacity = static_cast<int16_t>(currentOpacity - fadeSpeed);
    }
    // A step can pass either end, and the cast to uint8_t below would wrap it. From 250 with a
    // fadeSpeed of 10 the sum is 260, which would show as 4 without the clamp.
    currentOpacity = std::clamp<int16_t>(currentOpacity, 0, 255);
    if (engine::Node* colored = modeNodes[Colored])
        colored->setOpacity(static_cast<uint8_t>(currentOpacity));
}

void DrumScene::update(float dt) {
    // The target is cleared before applyDrumsOpacity, so the fade out begins in this same frame.
    if (row.paused()) {
        targetOpacity = 0;
        particles->stop();
    }
    applyDrumsOpacity();
    row.elapsed += dt;
}

void DrumScene::exitCallback() {
    instrument.exit();
}
