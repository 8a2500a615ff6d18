// The sound device's streams, which carry a video's sound: the virtual device plays them on
// the host's clock; the SDL mixer mixes them into what is heard (SDL's disk driver writes
// that to a file here).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"

namespace {

namespace fs = std::filesystem;
using engine::AudioCall;
using engine::AudioEngine;

constexpr int16_t kLoudness = 8000;

/// A 440 Hz tone at `rate` Hz; after `soundFrames` frames (< 0: never) it has no more sound.
struct Tone {
    int rate = 48000;
    int64_t soundFrames = -1;
    int64_t made = 0;
    int calls = 0;
    size_t operator()(int16_t* out, size_t frames) {
        ++calls;
        size_t sound = frames;
        if (soundFrames >= 0)
            sound =
                static_cast<size_t>(std::clamp<int64_t>(soundFrames - made, 0, int64_t(frames)));
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(made + int64_t(i)) / rate;
            const auto v =
                i < sound
                    ? static_cast<int16_t>(kLoudness * std::sin(2 * std::numbers::pi * 440 * t))
                    : 0;
            out[2 * i] = out[2 * i + 1] = v;
        }
        made += static_cast<int64_t>(sound);
        return sound;
    }
};

std::vector<AudioCall::Kind> kinds(const engine::VirtualAudioBackend& device) {
    std::vector<AudioCall::Kind> out;
    for (const AudioCall& call : device.getCallLog()) out.push_back(call.kind);
    return out;
}

TEST(VirtualAudioStream, PlaysOnTheHostClockPausesAndEnds) {
    AudioEngine& audio = AudioEngine::getInstance();
    engine::VirtualAudioBackend& device = audio.useVirtualBackend();
    Tone tone;
    const unsigned id = audio.openStream(
        audio.getStreamRate(), [&tone](int16_t* out, size_t frames) { return tone(out, frames); });
    EXPECT_EQ(audio.getStreamRate(), 48000);
    EXPECT_EQ(audio.getStreamSeconds(id), 0.0);
    for (int frame = 0; frame < 30; ++frame) device.advanceStreams(1.0 / 60);  // half a second
    EXPECT_DOUBLE_EQ(audio.getStreamSeconds(id), 0.5);
    EXPECT_EQ(device.getStreamPlay(id).frames, 24000);
    EXPECT_EQ(device.getStreamPlay(id).soundFrames, 24000);
    EXPECT_NEAR(device.getStreamPlay(id).peak, kLoudness, 10);

    audio.pauseStream(id, true);
    device.advanceStreams(1.0);
    EXPECT_DOUBLE_EQ(audio.getStreamSeconds(id), 0.5);  // a paused stream's clock stands still
    audio.pauseStream(id, false);
    device.advanceStreams(0.25);
    EXPECT_DOUBLE_EQ(audio.getStreamSeconds(id), 0.75);

    audio.closeStream(id);
    const int calls = tone.calls;
    device.advanceStreams(1.0);
    EXPECT_EQ(tone.calls, calls);  // never called after closeStream
    EXPECT_EQ(kinds(device), (std::vector<AudioCall::Kind>{
                                 AudioCall::Kind::OpenStream, AudioCall::Kind::PauseStream,
                                 AudioCall::Kind::ResumeStream, AudioCall::Kind::CloseStream}));
}

TEST(VirtualAudioStream, ItsClockCountsOnlyTheSoundTheSourceHad) {
    AudioEngine& audio = AudioEngine::getInstance();
    engine::VirtualAudioBackend& device = audio.useVirtualBackend();
    Tone tone{.soundFrames = 12000};  // a quarter of a second, then nothing more
    const unsigned id =
        audio.openStream(48000, [&tone](int16_t* out, size_t frames) { return tone(out, frames); });
    device.advanceStreams(1.0);
    EXPECT_DOUBLE_EQ(audio.getStreamSeconds(id), 0.25);
    EXPECT_EQ(device.getStreamPlay(id).frames, 48000);
    EXPECT_EQ(device.getStreamPlay(id).soundFrames, 12000);
    audio.closeStream(id);
}

/// SDL's disk driver: the mixer's output, as a child would hear it, into a raw file.
class HeardStream : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-stream-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir / "heard.raw").c_str(), 1);
    }
    void TearDown() override {
        AudioEngine::getInstance().useVirtualBackend();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("SDL_DISKAUDIOFILE");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// The stream's own rate (the device's) and another one, which the mixer converts.
TEST_P(HeardStream, TheMixerPlaysItAndItsClockAdvances) {
    AudioEngine& audio = AudioEngine::getInstance();
    audio.useSdlBackend();
    const int rate = GetParam() == 0 ? audio.getStreamRate() : GetParam();
    Tone tone{.rate = rate};
    const unsigned id =
        audio.openStream(rate, [&tone](int16_t* out, size_t frames) { return tone(out, frames); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.getStreamSeconds(id) < 0.3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(audio.getStreamSeconds(id), 0.3);
    audio.closeStream(id);
    audio.useVirtualBackend();  // closes the device: the file is complete

    std::ifstream in(dir / "heard.raw", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    int loud = 0;
    for (int16_t s : samples) loud += std::abs(int{s}) > kLoudness * 9 / 10 ? 1 : 0;
    EXPECT_GT(loud, 1000) << bytes.size() << " bytes heard";
}

INSTANTIATE_TEST_SUITE_P(Rates, HeardStream, ::testing::Values(0, 22050));

}  // namespace
