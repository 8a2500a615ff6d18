// What a child hears from the music park, recorded from our mix stage's output: the notes
// decoded as the app decodes them (SDL_mixer at the device's rate, 44.1 kHz stereo), played
// through engine::Mixer in the 256-frame buffers the device pulls. A palm on every instrument
// never goes over the ceiling, mashing keeps every new note, the tuba's loops fade in and out
// without a step, and a note is heard soon after its touch.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/Mixer.h"

namespace {

using engine::Mixer;
using engine::MixerSound;
using Sound = std::shared_ptr<const MixerSound>;

constexpr int RATE = 44100;
constexpr size_t BUFFER = 256;  // frames the device pulls at a time

class MixedOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(RATE, AUDIO_S16SYS, 2, int(BUFFER)), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    /// content/PARK_MUSIC/<game>/snd/<name>, decoded to stereo floats.
    static Sound note(const std::string& game, const std::string& name) {
        const std::string file =
            std::string(TREL_SOURCE_DIR) + "/content/PARK_MUSIC/" + game + "/snd/" + name;
        Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
        EXPECT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
        auto sound = std::make_shared<MixerSound>();
        if (!chunk) return sound;
        const auto* pcm = reinterpret_cast<const int16_t*>(chunk->abuf);
        for (size_t i = 0; i < chunk->alen / 2; ++i) sound->samples.push_back(pcm[i] / 32768.f);
        Mix_FreeChunk(chunk);
        return sound;
    }
    static std::vector<Sound> notes(const std::string& game, const std::string& prefix, int count,
                                    const std::string& extension = ".wav") {
        std::vector<Sound> all;
        for (int i = 0; i < count; ++i)
            all.push_back(note(game, prefix + std::to_string(i) + extension));
        return all;
    }

    /// Mixes `seconds` more of silence plus the mixer's voices, buffer by buffer, onto `out`.
    static void record(Mixer& mixer, std::vector<float>& out, double seconds) {
        const auto frames = static_cast<size_t>(seconds * RATE);
        for (size_t done = 0; done < frames; done += BUFFER) {
            std::vector<float> buffer(2 * BUFFER, 0.f);
            mixer.mix(buffer.data(), BUFFER);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
    }

    static float peak(const std::vector<float>& x) {
        float p = 0;
        for (float v : x) p = std::max(p, std::fabs(v));
        return p;
    }
    /// Samples at or over the ceiling: where a plain sum would have clipped or been held.
    static size_t clipped(const std::vector<float>& x) {
        return static_cast<size_t>(std::count_if(
            x.begin(), x.end(), [](float v) { return std::fabs(v) >= Mixer::CEILING; }));
    }
    static double rms(const std::vector<float>& x, size_t fromFrame, size_t frames) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = 2 * fromFrame; i < 2 * (fromFrame + frames) && i < x.size(); ++i, ++n)
            sum += double(x[i]) * x[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
};

struct Palm {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fingers;  // game, file
};

std::vector<std::pair<std::string, std::string>> files(const std::string& game,
                                                       const std::string& prefix, int count) {
    std::vector<std::pair<std::string, std::string>> all;
    for (int i = 0; i < count; ++i) all.emplace_back(game, prefix + std::to_string(i) + ".wav");
    return all;
}

class PalmChord : public MixedOutput, public ::testing::WithParamInterface<Palm> {};

TEST_P(PalmChord, TenFingersInOneFrameStayUnderTheCeilingWithNoClippedSample) {
    Mixer mixer(RATE);
    float loudestAlone = 0;
    unsigned id = 1;
    for (const auto& [game, file] : GetParam().fingers) {
        const Sound sound = note(game, file);
        loudestAlone = std::max(loudestAlone, peak(sound->samples));
        mixer.play(id++, sound, false, 1.f, 0.f);
    }
    std::vector<float> out;
    record(mixer, out, 2.0);
    std::printf("%s: %zu notes, each alone up to %.3f; together peak %.3f, %zu clipped samples\n",
                GetParam().name, GetParam().fingers.size(), loudestAlone, peak(out), clipped(out));
    EXPECT_LT(peak(out), Mixer::CEILING);
    EXPECT_EQ(clipped(out), 0u);
    // It is still a loud chord, not a whisper.
    EXPECT_GT(peak(out), loudestAlone);
}

std::vector<std::pair<std::string, std::string>> keytarPalm() {
    auto keys = files("keytar", "key", 8);
    for (auto& small : files("keytar", "smallkey", 2)) keys.push_back(small);
    return keys;
}

INSTANTIATE_TEST_SUITE_P(
    EveryInstrument, PalmChord,
    ::testing::Values(
        Palm{"keytar", keytarPalm()},
        // Ten fingers on eight bars: two bars are struck by two fingers, one note each.
        Palm{"xylophone", files("xylofon", "key", 8)}, Palm{"drums", files("drum", "body", 5)}),
    [](const auto& palm) { return std::string(palm.param.name); });

TEST_F(MixedOutput, OneNoteKeepsItsOwnLoudness) {
    const Sound sound = note("keytar", "key0.wav");
    Mixer mixer(RATE);
    mixer.play(1, sound, false, 1.f, 0.f);
    std::vector<float> out;
    record(mixer, out, 1.5);
    EXPECT_NEAR(peak(out), peak(sound->samples), 0.01f);
}

TEST_F(MixedOutput, MashingAt60NotesASecondHearsEveryNewNote) {
    // 90 notes, one every frame of 1/60 s, round the keytar, the xylophone and the drums.
    std::vector<Sound> pool = notes("keytar", "key", 8);
    for (const Sound& s : notes("xylofon", "key", 8)) pool.push_back(s);
    for (const Sound& s : notes("drum", "body", 5)) pool.push_back(s);
    const size_t spacing = RATE / 60;
    const size_t count = 90;
    // Plays the sequence, leaving out note `skip` (count: none), and records it.
    const auto play = [&](size_t skip) {
        Mixer mixer(RATE);
        std::vector<float> out;
        size_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i != skip) mixer.play(unsigned(i + 1), pool[i % pool.size()], false, 1.f, 0.f);
            EXPECT_LE(mixer.getSoundingVoices(), Mixer::VOICES);
            const size_t until = (i + 1) * spacing;
            while (at < until) {
                std::vector<float> buffer(2 * BUFFER, 0.f);
                mixer.mix(buffer.data(), BUFFER);
                out.insert(out.end(), buffer.begin(), buffer.end());
                at += BUFFER;
            }
        }
        record(mixer, out, 1.0);
        return out;
    };
    const std::vector<float> all = play(count);
    std::printf("mashing: peak %.3f, %zu clipped of %zu samples\n", peak(all), clipped(all),
                all.size());
    EXPECT_LT(peak(all), Mixer::CEILING);
    EXPECT_EQ(clipped(all), 0u);
    // A note is heard when leaving it out changes the first 30 ms after its touch.
    const size_t window = RATE * 3 / 100;
    size_t heard = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<float> without = play(i);
        std::vector<float> difference(all.size());
        for (size_t s = 0; s < all.size(); ++s) difference[s] = all[s] - without[s];
        const size_t start = i * spacing;
        const double own = rms(pool[i % pool.size()]->samples, 0, window);
        const double left = rms(difference, start, window + BUFFER);
        if (left > 0.05 * own) {
            ++heard;
        } else {
            ADD_FAILURE() << "note " << i << " is not heard: " << left << " of " << own;
        }
    }
    std::printf("mashing: %zu of %zu notes heard\n", heard, count);
}

TEST_F(MixedOutput, WhenEveryVoiceIsBusyTheOldestFadesAndTheNewNotePlays) {
    const Sound loop = note("tuba", "key0.mp3");
    Mixer mixer(RATE);
    for (unsigned id = 1; id <= Mixer::VOICES; ++id) mixer.play(id, loop, true, 1.f, 0.f);
    std::vector<float> out;
    record(mixer, out, 0.05);
    mixer.play(100, loop, true, 1.f, 0.f);
    EXPECT_EQ(mixer.getSoundingVoices(), Mixer::VOICES);
    EXPECT_TRUE(mixer.isPlaying(100));
    record(mixer, out, 0.05);
    EXPECT_FALSE(mixer.isPlaying(1));  // the oldest has faded out
    EXPECT_TRUE(mixer.isPlaying(2));
    EXPECT_TRUE(mixer.isPlaying(100));
}

TEST_F(MixedOutput, ALoudBedIsLimitedUnderTheCeilingAheadOfItsPeaks) {
    // The music and the streams under the voices pass the limiter too: a sine at twice full
    // scale comes out under the ceiling, with no sample held at it.
    Mixer mixer(RATE);
    std::vector<float> out;
    for (size_t frame = 0; frame < RATE / 2; frame += BUFFER) {
        std::vector<float> buffer(2 * BUFFER);
        for (size_t f = 0; f < BUFFER; ++f)
            buffer[2 * f] = buffer[2 * f + 1] =
                2.f * float(std::sin(2 * M_PI * 440.0 * double(frame + f) / RATE));
        mixer.mix(buffer.data(), BUFFER);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    EXPECT_LT(peak(out), Mixer::CEILING);
    EXPECT_EQ(clipped(out), 0u);
    EXPECT_GT(peak(out), 0.9f);
}

class TubaTap : public MixedOutput, public ::testing::WithParamInterface<int> {};

TEST_P(TubaTap, ItsFirstAndLastSamplesRampWithNoStepAboveTheTonesOwn) {
    const Sound loop = note("tuba", "key" + std::to_string(GetParam()) + ".mp3");
    // The largest step inside the tone, as a plain loop plays it.
    float largest = 0;
    const std::vector<float>& pcm = loop->samples;
    for (size_t i = 2; i < pcm.size(); ++i)
        largest = std::max(largest, std::fabs(pcm[i] - pcm[i - 2]));

    Mixer mixer(RATE);
    mixer.play(1, loop, true, 1.f, 0.f);
    std::vector<float> out;
    record(mixer, out, 0.15);  // the tuba's shortest note
    mixer.stop(1);
    record(mixer, out, 0.1);
    EXPECT_FALSE(mixer.isPlaying(1));

    float startStep = 0, stopStep = 0, inside = 0;
    const size_t edge = 2 * RATE / 50;  // 20 ms of samples at each end
    size_t first = out.size(), last = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.f) first = std::min(first, i), last = i;
    ASSERT_LT(first, last);
    for (size_t i = first + 2; i <= last + 2 && i < out.size(); ++i) {
        const float step = std::fabs(out[i] - out[i - 2]);
        if (i < first + edge) {
            startStep = std::max(startStep, step);
        } else if (i + edge > last) {
            stopStep = std::max(stopStep, step);
        } else {
            inside = std::max(inside, step);
        }
    }
    std::printf("tuba key%d: step at the start %.4f, at the stop %.4f, inside %.4f (loop %.4f)\n",
                GetParam(), startStep, stopStep, inside, largest);
    EXPECT_LE(std::fabs(out[first]), 0.01f);
    EXPECT_LE(std::fabs(out[last]), 0.01f);
    EXPECT_LE(startStep, largest);
    EXPECT_LE(stopStep, largest);
    // A tap is a note, not a blip: it sounds for its whole minimum length.
    EXPECT_GE(double(last - first) / 2.0 / RATE, 0.15);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, TubaTap, ::testing::Values(0, 1, 2, 3));

TEST_F(MixedOutput, ATouchIsHeardWithin12MsMedianAnd20MsAtWorst) {
    // The device pulls a buffer of 256 frames every 5.8 ms and plays it after the one it holds;
    // a touch, at any moment, plays its note as it is dispatched, so the mixer starts it in
    // the next buffer. The recording shows where each note begins; it is heard one buffer
    // after the device took it.
    const Sound sound = note("keytar", "key3.wav");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 0.1);
    std::vector<double> touches;
    for (int i = 0; i < 200; ++i) touches.push_back(0.2 * i + phase(random));

    Mixer mixer(RATE);
    std::vector<float> out;
    size_t next = 0, stopped = 0;
    const double end = touches.back() + 0.2;
    for (size_t frame = 0; double(frame) / RATE < end; frame += BUFFER) {
        const double now = double(frame) / RATE;
        for (; next < touches.size() && touches[next] <= now; ++next)
            mixer.play(unsigned(next + 1), sound, false, 1.f, 0.f);
        // Each finger lifts after 60 ms; the note fades out before the next touch.
        for (; stopped < next && touches[stopped] + 0.06 <= now; ++stopped)
            mixer.stop(unsigned(stopped + 1));
        std::vector<float> buffer(2 * BUFFER, 0.f);
        mixer.mix(buffer.data(), BUFFER);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    std::vector<double> latencies;
    for (double touch : touches) {
        auto onset = static_cast<size_t>(touch * RATE);
        while (2 * onset < out.size() && std::fabs(out[2 * onset]) <= 1e-3f) ++onset;
        ASSERT_LT(2 * onset, out.size()) << "the touch at " << touch << " s is never heard";
        latencies.push_back(double(onset + BUFFER) / RATE - touch);
    }
    ASSERT_EQ(latencies.size(), touches.size());
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2] * 1000.0;
    const double worst = latencies.back() * 1000.0;
    std::printf("touch to sound: median %.1f ms, worst %.1f ms over %zu touches\n", median, worst,
                latencies.size());
    EXPECT_LE(median, 12.0);
    EXPECT_LE(worst, 20.0);
}

}  // namespace
