#pragma once
// Our mix stage for sound effects: the voices that play decoded sounds, summed over a bed
// (what is already in the device's buffer: the music, the streams) and limited, so whatever a
// child plays the output never goes over CEILING and never clips.
//
// - Every start and stop is a short fade (a looping note: LOOP_FADE_SECONDS both ways; a
//   played-once sound: ONCE_FADE_IN_SECONDS in, STOP_FADE_SECONDS out when stopped), so no
//   note begins or ends with a step.
// - At most VOICES voices sound at once. A new sound always plays: when all are busy, the
//   oldest one (a played-once sound before a looping one) fades out in STOP_FADE_SECONDS.
// - Each voice is scaled by a gain that follows the number of voices sounding (1 for one
//   voice, 1/sqrt(n) for n), eased over a few milliseconds, so one note keeps its loudness
//   and a chord of ten stays near full scale.
// - A look-ahead limiter (LOOKAHEAD_SECONDS ahead, so the gain is already down when a peak
//   arrives; released over RELEASE_SECONDS) keeps the sum under THRESHOLD, and CEILING is a
//   hard bound behind it.
//
// A plain object with no locking and no platform types: the SDL backend calls it under the
// device's lock; tests drive it directly, buffer by buffer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// A decoded sound: interleaved stereo samples (-1..1) at the mixer's rate.
struct MixerSound {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
};

class Mixer {
public:
    static constexpr size_t VOICES = 32;
    static constexpr float CEILING = 0.98f;
    static constexpr float THRESHOLD = 0.94f;
    static constexpr float LOOP_FADE_SECONDS = 0.010f;
    static constexpr float ONCE_FADE_IN_SECONDS = 0.002f;
    static constexpr float STOP_FADE_SECONDS = 0.006f;
    static constexpr float LOOKAHEAD_SECONDS = 0.0015f;
    static constexpr float RELEASE_SECONDS = 0.08f;
    static constexpr float VOICE_GAIN_SECONDS = 0.004f;

    /// `rate` in Hz: the rate of every sound it plays and of its output.
    explicit Mixer(int rate);

    /// Starts `sound` (not null) as voice `id` (never 0), from its start; gain 0..1, pan
    /// -1 (left) .. 1 (right, the far side turned down). Heard from the next mix on.
    void play(unsigned id, std::shared_ptr<const MixerSound> sound, bool loop, float gain,
              float pan);
    /// Fades voice `id` out; nothing when it has ended or is unknown.
    void stop(unsigned id);
    /// Fades every voice out.
    void stopAll();
    /// Ends every voice of `sound` at once (the sound is about to be freed).
    void drop(const MixerSound* sound);

    /// Adds the voices to `buffer` (interleaved stereo, `frames` frames, holding the bed) and
    /// limits the sum. The output lags the input by the look-ahead.
    void mix(float* buffer, size_t frames);

    /// Voices sounding and not fading out.
    size_t getSoundingVoices() const;
    /// Voice `id` is still heard (also while it fades out).
    bool isPlaying(unsigned id) const;

private:
    struct Voice {
        unsigned id = 0;  // 0: the slot is free
        std::shared_ptr<const MixerSound> sound;
        size_t position = 0;  // next frame of the sound
        bool loop = false;
        bool releasing = false;
        float left = 1.f, right = 1.f;  // gain × pan
        float envelope = 0.f;           // 0..1
        float step = 0.f;               // envelope change per frame
        uint64_t serial = 0;            // start order
    };

    Voice& freeSlot();
    void release(Voice& voice, float seconds);
    float limiterGain(float peak);

    int rate;
    std::vector<Voice> voices;  // VOICES sounding, as many again fading out
    uint64_t serial = 0;
    float voiceGain = 1.f;
    size_t lookahead;
    std::vector<float> delay;  // lookahead frames, stereo, ring
    std::vector<float> needs;  // gain each frame in the delay (and the one entering) needs, ring
    size_t ring = 0;
    size_t need = 0;
    float gain = 1.f;
    float attackCoefficient;
    float releaseCoefficient;
    float voiceGainCoefficient;
};

}  // namespace engine
