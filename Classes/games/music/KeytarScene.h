#pragma once
// The keytar: a keyboard on a guitar-shaped body with four groups of keys (plain, coloured,
// small and flower keys). Every key plays its own note; chords and glides come from the key
// helpers. Flower key 2 switches between the plain and the coloured keyboard. A quick row of
// notes longer than "KeysInRowToParticle" makes sparkles burst from the finger until a pause
// of "RowTime" seconds. The song button teaches a tune (SongMode) on the plain or coloured keys.

#include <cstdint>
#include <map>
#include <string>

#include "Classes/games/music/Instrument.h"
#include "Classes/games/music/SongMode.h"
#include "engine/scene/Scene.h"

class ExplosionParticles;
class MusicParkHelper;

class KeytarScene : public engine::Layer {
public:
    enum KeyboardMode : uint8_t {
        Normal = 0,   // the group "keynormal" shows
        Colored = 1,  // the group "keycolor" shows
    };

    static constexpr const char* SCENE_ID = "KeytarScene";
    static constexpr GameInfo GAME{"keytar", Instrument::BUNDLE, "keytar/keytar.xml",
                                   true,     "Keytar",           GameInfo::Tracking::Full};

    bool init() override;
    void update(float dt) override;

    /// Plays note `index` of the group whose sound is `sound` (see the file comment).
    void keyPressed(const std::string& sound, uint32_t index);
    /// Shows the group node of `mode` and hides the other.
    void setKeyboardMode(KeyboardMode mode);
    KeyboardMode getKeyboardMode() const { return mode; }

    const QuickRow& getRow() const { return row; }
    int32_t getKeyboardCount() const { return instrument.getCount(keyboardCount); }
    ExplosionParticles* getParticles() const { return particles; }
    const SongMode& getSong() const { return song; }

private:
    void setupKeys(const std::string& prefix, const std::string& sound, bool hasPressedNodes);
    void exitCallback();

    Instrument instrument;
    ExplosionParticles* particles = nullptr;  // child of the layer
    QuickRow row;
    SongMode song;  // the tune to follow on the plain and the coloured keys
    KeyboardMode mode = Normal;
    std::map<KeyboardMode, engine::Node*> modeNodes;       // observers, layout groups
    std::map<KeyboardMode, MusicParkHelper*> modeHelpers;  // children: each keyboard's keys
    size_t flowerKeyCount = 0;                             // counter indices of `instrument`
    size_t keyboardCount = 0;
};
