#include "Classes/games/music/KeytarScene.h"

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/audio/AudioEngine.h"

bool KeytarScene::init() {
    if (!Layer::init()) return false;
    flowerKeyCount = instrument.addCounter("KEYTAR_flowerKey");
    keyboardCount = instrument.addCounter("KEYTAR_keyboard");
    instrument.open(this, GAME, [this] { exitCallback(); });
    row.start(instrument.getConfig());

    // The coloured keys play the notes of the plain keys of the same index.
    setupKeys("key", "key", true);
    setupKeys("keycolor", "key", true);
    setupKeys("smallkey", "smallkey", true);
    setupKeys("flowerkey", "flowerkey", false);

    modeNodes[Normal] = instrument.node("keynormal");
    modeNodes[Colored] = instrument.node("keycolor");

    engine::AudioEngine::getInstance().stopBackgroundMusic(false);
    setKeyboardMode(Normal);
    scheduleUpdate();
    particles = instrument.addSparkles();
    song.attach(instrument, this, [this](uint32_t index) {
        return instrument.node((mode == Normal ? "key" : "keycolor") + std::to_string(index));
    });
    return true;
}

void KeytarScene::setupKeys(const std::string& prefix, const std::string& sound,
                            bool hasPressedNodes) {
    const Instrument::KeyGroup group = instrument.setupKeys(
        prefix, hasPressedNodes ? Instrument::Pressed::Own : Instrument::Pressed::KeyHidden,
        [this, sound](uint32_t index) { keyPressed(sound, index); });
    // The plain and the coloured keys lie on the same spots; only the keyboard on show plays,
    // so one press makes one note, not the same note twice.
    if (prefix == "key" || prefix == "keycolor") {
        const KeyboardMode own = prefix == "key" ? Normal : Colored;
        modeHelpers[own] = group.helper;
        group.helper->setIsInContactCallback(
            [this, own](const engine::Vec2& point, engine::Node* key) {
                return mode == own && MusicParkHelper::defaultIsInContact(point, key);
            });
    }
    // The coloured keys share the plain keys' notes; those are preloaded once.
    if (prefix != "keycolor") instrument.preloadNotes(sound, group.helper->getKeyCount());
}

void KeytarScene::keyPressed(const std::string& sound, uint32_t index) {
    if (row.note() && row.sparkles()) particles->start();
    instrument.playNote(sound, index);
    if (sound == "key") song.notePlayed(index);
    const bool flower = sound == "flowerkey";
    instrument.count(flower ? flowerKeyCount : keyboardCount);
    if (flower && index == 2) {
        setKeyboardMode(static_cast<KeyboardMode>((mode + 1) % 2));
        // Fingers already on the keyboard that appears keep their keys held, without
        // playing them again.
        if (MusicParkHelper* shown = modeHelpers[mode]) shown->holdTouchedKeysSilently();
        song.refresh();
    }
}

void KeytarScene::setKeyboardMode(KeyboardMode newMode) {
    mode = newMode;
    for (const auto& [key, node] : modeNodes)
        if (node) node->setVisible(key == mode);
}

void KeytarScene::update(float dt) {
    if (row.paused()) particles->stop();
    row.elapsed += dt;
}

void KeytarScene::exitCallback() {
    instrument.exit();
}
