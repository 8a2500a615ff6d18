#pragma once
// The accordion, played by pumping: the child drags the wheel on the bellows left and right,
// the bellows squeeze and stretch with it, and the tune's loudness follows the mean speed of
// the wheel over the last 20 frames. Above "MinTimeToPlayMusic" points per second the tune
// plays (the trumpet pulses and a fountain of sparkles rises from it); below it the tune
// pauses, keeping its place. The screen tracks fingers itself; it has no keys.

#include <array>
#include <cstdint>
#include <map>

#include "Classes/games/music/Instrument.h"
#include "engine/base/Types.h"
#include "engine/scene/Scene.h"

class FountainParticles;

class AccordionScene : public engine::Layer {
public:
    static constexpr int SPEED_SAMPLES = 20;

    static constexpr const char* SCENE_ID = "AccordionScene";
    static constexpr GameInfo GAME{"accordion", Instrument::BUNDLE, "accordion/accordion.xml",
                                   true,        "Accordion",        GameInfo::Tracking::PlainName};

    bool init() override;
    /// The screen is being left, whichever way: the music volume goes back to full (the
    /// parents' level alone), so the next screen's music is heard as they set it.
    void onExitTransitionDidStart() override;
    void onExit() override;
    /// Finds the driving finger, moves the wheel, star and bellows, updates the rolling mean
    /// of the speed, sets the tune's volume and starts or pauses it.
    void update(float dt) override;

    float getAverageSpeed() const { return averageSpeed; }
    bool isMusicPlaying() const { return musicPlaying; }
    bool isTrumpetAnimating() const { return trumpetAnimating; }
    int32_t getCount(const std::string& eventName) const { return instrument.getCount(eventName); }
    FountainParticles* getFountain() const { return fountain; }

private:
    void setupAccordion();
    void moveTrumpet();
    void exitCallback();
    void restoreVolume();  // `leaving` and the music volume back at full

    Instrument instrument;
    engine::Node* wheel = nullptr;    // layout nodes (observers)
    engine::Node* bellows = nullptr;  // "accordion"
    engine::Node* star = nullptr;
    float wheelMinX = 0.f;                            // the wheel's x at start
    float wheelMaxX = 0.f;                            // the x of "wheelLimit"
    std::array<float, SPEED_SAMPLES> speedSamples{};  // points per second, newest at sampleIndex
    uint8_t sampleIndex = 0;
    float averageSpeed = 0.f;
    bool musicPlaying = false;
    bool leaving = false;                 // the screen is being left: the volume stays at full
    float volumeSpeedFactor = 1.f;        // the mean speed of full volume
    float accordionOffset = 0.f;          // wheel x → bellows' left edge
    int32_t trackedTouch = 0;             // the finger driving the wheel
    bool tracking = false;                // a finger drove the wheel in the last frame
    float lastX = 0.f;                    // its last clamped x
    std::map<int, engine::Vec2> touches;  // fingers down, world space
    float minSpeedToPlay = 0.f;
    float trumpetScale = 1.f;
    float trumpetTime = 0.f;  // seconds of one pulse
    engine::Node* trumpetDown = nullptr;
    engine::Node* trumpetOver = nullptr;
    bool trumpetAnimating = false;
    FountainParticles* fountain = nullptr;  // child of the layer
    float trumpetRise = 0.f;
    float volume = 0.f;
    size_t overCounter = 0, downCounter = 0, startsCounter = 0;  // counter indices
};
