#pragma once
// The tuba: four valve keys whose notes loop for as long as a finger holds them. Each held
// key lights two bars; while any note sounds the bell pulses and sparkles stream out of it.
// Every note start begins one more pulse loop, which ends at the first pulse end at which no
// key sounds. Leaving the screen, by the exit button or the back key, silences every note.
// A note sounds for at least MIN_NOTE_SECONDS (a quick tap is a short note); keys still held
// when the app comes back from the background sound again.

#include <bitset>
#include <cstdint>
#include <vector>

#include "Classes/games/music/Instrument.h"
#include "engine/scene/Scene.h"

class ExplosionParticles;

class TubaScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "TubaScene";
    static constexpr GameInfo GAME{"tuba", Instrument::BUNDLE,      "tuba/tuba.xml", true,
                                   "Tuba", GameInfo::Tracking::Full};
    static constexpr double MIN_NOTE_SECONDS = 0.15;

    bool init() override;
    /// The screen is being left: no note may go on looping.
    void onExitTransitionDidStart() override;

    /// Key `index` starts: its looping note, its bit, its two bars, a horn pulse loop.
    void playSnd(const std::string& sound, uint32_t index);
    /// Key `index` stops: its note, the sparkles, its bit, its bars.
    void stopSnd(uint32_t index);

    const std::bitset<32>& getSoundingKeys() const { return soundingKeys; }
    unsigned getEffectId(uint32_t index) const { return effectIds[index]; }
    /// Notes started on key `index` (0–3, the keys the exit button reports).
    int32_t getKeyCount(uint32_t index) const { return instrument.getCount(keyCounts[index]); }
    ExplosionParticles* getParticles() const { return particles; }

private:
    void vibrate();
    void setBars(uint32_t index, bool lit);
    void stopAllNotes();
    void startNote(const std::string& sound, uint32_t index);  // key `index`'s loop, from now
    void soundHeldKeys();
    void exitCallback();

    Instrument instrument;
    std::vector<unsigned> effectIds;          // per key: the audio engine's id of its loop
    ExplosionParticles* particles = nullptr;  // child of the layer, sparkles from the horn
    std::bitset<32> soundingKeys;             // bit i while key i sounds (keys from 32 have none)
    float hornScale = 1.f;                    // the bell's scale at the top of a pulse
    float hornTime = 0.f;                     // seconds of one pulse
    std::vector<size_t> keyCounts;            // keys 0–3: counter index of `instrument`
    engine::Node* horn = nullptr;             // layout node "horn"
    std::vector<double> startedAt;            // per key: the clock when its note started
    std::vector<unsigned> pendingStops;       // notes released before their minimum length
};
