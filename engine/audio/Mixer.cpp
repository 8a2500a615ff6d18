#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
size_t framesOf(float seconds, int rate) {
    return std::max<size_t>(1, static_cast<size_t>(std::lround(seconds * float(rate))));
}
// The one-pole coefficient that covers most of a change within `frames` frames.
float coefficient(float frames) {
    return 1.f - std::exp(-1.f / std::max(frames, 1.f));
}
}  // namespace

Mixer::Mixer(int sampleRate)
    : rate(sampleRate),
      voices(2 * VOICES),
      lookahead(framesOf(LOOKAHEAD_SECONDS, sampleRate)),
      delay(2 * lookahead, 0.f),
      needs(lookahead + 1, 1.f),
      // Five time constants within the look-ahead: the gain is down before the peak leaves.
      attackCoefficient(coefficient(float(lookahead) / 5.f)),
      releaseCoefficient(coefficient(RELEASE_SECONDS * float(sampleRate))),
      voiceGainCoefficient(coefficient(VOICE_GAIN_SECONDS * float(sampleRate))) {}

Mixer::Voice& Mixer::freeSlot() {
    for (Voice& v : voices)
        if (v.id == 0) return v;
    // Every slot busy (as many voices fading as sounding): the faintest fading one ends now.
    Voice* faintest = &voices.front();
    for (Voice& v : voices)
        if (v.releasing && (!faintest->releasing || v.envelope < faintest->envelope)) faintest = &v;
    faintest->id = 0;
    faintest->sound.reset();
    return *faintest;
}

void Mixer::release(Voice& voice, float seconds) {
    if (voice.releasing) return;
    voice.releasing = true;
    voice.step = -1.f / float(framesOf(seconds, rate));
}

void Mixer::play(unsigned id, std::shared_ptr<const MixerSound> sound, bool loop, float gainIn,
                 float pan) {
    if (!sound || sound->frames() == 0 || id == 0) return;
    if (getSoundingVoices() >= VOICES) {
        // The oldest voice makes room, a played-once sound (already fading in its recording)
        // before a held looping note.
        Voice* oldest = nullptr;
        for (Voice& v : voices) {
            if (v.id == 0 || v.releasing) continue;
            if (!oldest || (v.loop != oldest->loop ? !v.loop : v.serial < oldest->serial))
                oldest = &v;
        }
        if (oldest) release(*oldest, STOP_FADE_SECONDS);
    }
    Voice& v = freeSlot();
    v.id = id;
    v.sound = std::move(sound);
    v.position = 0;
    v.loop = loop;
    v.releasing = false;
    v.left = gainIn * std::min(1.f, 1.f - pan);
    v.right = gainIn * std::min(1.f, 1.f + pan);
    v.envelope = 0.f;
    v.step = 1.f / float(framesOf(loop ? LOOP_FADE_SECONDS : ONCE_FADE_IN_SECONDS, rate));
    v.serial = ++serial;
}

void Mixer::stop(unsigned id) {
    for (Voice& v : voices)
        if (v.id == id && id != 0) release(v, v.loop ? LOOP_FADE_SECONDS : STOP_FADE_SECONDS);
}

void Mixer::stopAll() {
    for (Voice& v : voices)
        if (v.id != 0) release(v, STOP_FADE_SECONDS);
}

void Mixer::drop(const MixerSound* sound) {
    for (Voice& v : voices) {
        if (v.sound.get() != sound) continue;
        v.id = 0;
        v.sound.reset();
    }
}

size_t Mixer::getSoundingVoices() const {
    return static_cast<size_t>(std::count_if(
        voices.begin(), voices.end(), [](const Voice& v) { return v.id != 0 && !v.releasing; }));
}

bool Mixer::isPlaying(unsigned id) const {
    return id != 0 &&
           std::any_of(voices.begin(), voices.end(), [id](const Voice& v) { return v.id == id; });
}

float Mixer::limiterGain(float peak) {
    // The gain the frame entering the look-ahead needs; the one leaving it gets the least
    // gain any frame still ahead of it needs, reached smoothly.
    needs[need] = peak > THRESHOLD ? THRESHOLD / peak : 1.f;
    need = (need + 1) % needs.size();
    const float target = *std::min_element(needs.begin(), needs.end());
    gain += (target - gain) * (target < gain ? attackCoefficient : releaseCoefficient);
    return gain;
}

void Mixer::mix(float* buffer, size_t frames) {
    const float sounding = float(std::max<size_t>(1, getSoundingVoices()));
    const float voiceTarget = 1.f / std::sqrt(sounding);
    for (Voice& v : voices) {
        if (v.id == 0) continue;
        const std::vector<float>& pcm = v.sound->samples;
        const size_t length = v.sound->frames();
        float g = voiceGain;
        for (size_t f = 0; f < frames && v.id != 0; ++f) {
            g += (voiceTarget - g) * voiceGainCoefficient;
            const float e = v.envelope * g;
            buffer[2 * f] += pcm[2 * v.position] * v.left * e;
            buffer[2 * f + 1] += pcm[2 * v.position + 1] * v.right * e;
            v.envelope = std::min(1.f, v.envelope + v.step);
            if (++v.position == length) {
                if (v.loop) {
                    v.position = 0;
                } else {
                    v.id = 0;
                }
            }
            if (v.envelope <= 0.f) v.id = 0;
        }
        if (v.id == 0) v.sound.reset();
    }
    // The per-voice gain eases the same way for every voice: advance it once per buffer.
    for (size_t f = 0; f < frames; ++f)
        voiceGain += (voiceTarget - voiceGain) * voiceGainCoefficient;

    for (size_t f = 0; f < frames; ++f) {
        float* frame = buffer + 2 * f;
        const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        const float g = limiterGain(peak);
        float* delayed = delay.data() + 2 * ring;
        const float outLeft = delayed[0] * g;
        const float outRight = delayed[1] * g;
        delayed[0] = frame[0];
        delayed[1] = frame[1];
        ring = (ring + 1) % lookahead;
        frame[0] = std::clamp(outLeft, -CEILING, CEILING);
        frame[1] = std::clamp(outRight, -CEILING, CEILING);
    }
}

}  // namespace engine
