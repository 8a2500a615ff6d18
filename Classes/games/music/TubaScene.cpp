/*
 * Loops a note for as long as its key is held and keeps bars, horn and sparkles in step with the
 * sound. The key helper wired up in init reports a press, which ends in playSnd, and a release,
 * which ends in stopSnd; both work on the per-key vectors and on the soundingKeys bits. vibrate
 * reads those bits to decide whether the horn pulses once more. A note released too early moves to
 * pendingStops until its timer fires, so silencing the screen has to cover that list as well as
 * effectIds.
 */
#include "Classes/games/music/TubaScene.h"

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/SceneManager.h"

namespace {
constexpr uint32_t EXIT_EVENT_KEYS = 4;  // the exit button reports keys 0–3
constexpr const char* EXTENSION = ".mp3";
}  // namespace

bool TubaScene::init() {
    if (!Layer::init()) return false;
    instrument.open(this, GAME, [this] { exitCallback(); });
    hornScale = instrument.getConfig().getFloat("HornScaleAnimation");
    hornTime = instrument.getConfig().getFloat("HornTimeAnimation");
    horn = instrument.node("horn");

    particles = instrument.addSparkles(Sparkle::Horn);
    // The horn's position is in its parent's space, so it goes through world space into the
    // emitter's own.
    if (horn && horn->getParent())
        particles->setEmisionPoint(particles->convertToNodeSpace(
            horn->getParent()->convertToWorldSpace(horn->getPosition())));

    const Instrument::KeyGroup group =
        instrument.setupKeys("key", Instrument::Pressed::Own, [this](uint32_t index) {
            playSnd("key", index);
            // Keys from 4 on have no counter: they sound but are not counted.
            if (index < keyCounts.size()) instrument.count(keyCounts[index]);
        });
    const uint32_t count = group.helper->getKeyCount();
    for (uint32_t i = 0; i < count && i < EXIT_EVENT_KEYS; ++i)
        keyCounts.push_back(instrument.addCounter("TUBA_Key_" + std::to_string(i)));
    // startNote and stopSnd index this vector and startedAt unchecked, so both need one entry per
    // key.
    effectIds.assign(count, 0);
    group.helper->setStopNoteCallback([this](uint32_t index) { stopSnd(index); });
    // The two pictures of a key swap while it is held.
    group.helper->setTouchBeginCallback([](engine::Node* key, engine::Node* pressed) {
        key->setVisible(false);
        pressed->setVisible(true);
    });
    group.helper->setTouchEndCallback([](engine::Node* key, engine::Node* pressed) {
        key->setVisible(true);
        pressed->setVisible(false);
    });
    instrument.preloadNotes("key", count, EXTENSION);

    engine::AudioEngine::getInstance().stopBackgroundMusic(false);
    soundingKeys.reset();
    startedAt.assign(count, 0.0);
    // The app stops every effect in the background: keys still held sound again.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create("event_come_to_foreground",
                                            [this](engine::EventCustom*) { soundHeldKeys(); }),
        this);
    return true;
}

// Goes through startNote and not playSnd: bits and bars are still set and the pulse loops still
// run, so a second loop and a second count are avoided. The minimum length is measured afresh from
// here.
void TubaScene::soundHeldKeys() {
    for (uint32_t i = 0; i < effectIds.size() && i < soundingKeys.size(); ++i)
        if (soundingKeys.test(i)) startNote("key", i);
}

void TubaScene::startNote(const std::string& sound, uint32_t index) {
    effectIds[index] = instrument.playNote(sound, index, EXTENSION, true);
    startedAt[index] = engine::SceneManager::getInstance().getTotalTime();
}

void TubaScene::playSnd(const std::string& sound, uint32_t index) {
    startNote(sound, index);
    // The bit has to be set before vibrate is called, which returns at once when no bit is set.
    if (index < soundingKeys.size()) soundingKeys.set(index);
    setBars(index, true);
    vibrate();
}

void TubaScene::stopSnd(uint32_t index) {
    // A tap is a short note, not a blip: the note sounds for at least MIN_NOTE_SECONDS.
    const unsigned note = effectIds[index];
    const double held = engine::SceneManager::getInstance().getTotalTime() - startedAt[index];
    if (held >= MIN_NOTE_SECONDS) {
        engine::AudioEngine::getInstance().stopEffect(note);
    } else {
        // The id is kept by value because effectIds[index] may hold a newer note by the time the
        // timer fires. A key released after 0.05 s gets its stop 0.10 s later.
        pendingStops.push_back(note);
        scheduleOnce(
            [this, note](float) {
                engine::AudioEngine::getInstance().stopEffect(note);
                std::erase(pendingStops, note);
            },
            static_cast<float>(MIN_NOTE_SECONDS - held), "tuba-note-" + std::to_string(note));
    }
    // This stops the sparkles even if other keys are held; the next pulse of vibrate starts them
    // again.
    particles->stop();
    if (index < soundingKeys.size()) soundingKeys.reset(index);
    setBars(index, false);
}

void TubaScene::setBars(uint32_t index, bool lit) {
    // Key 1 lights bar1 and bar5; a bar missing from the layout is skipped.
    for (uint32_t bar : {index, index + 4})
        if (engine::Node* node = instrument.node("bar" + std::to_string(bar)))
            node->setVisible(lit);
}

// Runs one pulse, half of hornTime growing and half shrinking, then calls itself through the last
// action. Releasing a key therefore never cuts a pulse short.
void TubaScene::vibrate() {
    if (soundingKeys.none() || !horn) return;
    particles->start();
    const float half = hornTime / 2.f;
    horn->runAction(engine::Sequence::create(
        {engine::EaseOut::create(engine::ScaleTo::create(half, hornScale), 0.5f),
         engine::EaseIn::create(engine::ScaleTo::create(half, 1.f), 0.5f),
         engine::CallFunc::create([this] { vibrate(); })}));
}

void TubaScene::stopAllNotes() {
    auto& audio = engine::AudioEngine::getInstance();
    for (unsigned id : effectIds) audio.stopEffect(id);
    for (unsigned id : pendingStops) audio.stopEffect(id);
    pendingStops.clear();
}

// Works at the start of the transition, so no loop sounds on while the next screen comes in.
void TubaScene::onExitTransitionDidStart() {
    stopAllNotes();
    Layer::onExitTransitionDidStart();
}

void TubaScene::exitCallback() {
    instrument.exit([this] {
        auto& audio = engine::AudioEngine::getInstance();
        // Covers keys 0–3 only; stopAllNotes silences the rest when the transition starts.
        for (uint32_t i = 0; i < EXIT_EVENT_KEYS && i < effectIds.size(); ++i)
            audio.stopEffect(effectIds[i]);
    });
}
