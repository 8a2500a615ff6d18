// The music park's sound as the device gets it: the app's SDL backend on SDL's disk audio
// driver, which writes every buffer it pulls to a file. A palm on the keytar (ten notes at
// once) is recorded under the ceiling, with no clipped sample, in 256-frame buffers; after the
// accordion is left by the back key, the park selector's music is heard at its normal level.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/games/music/AccordionScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/ui/UiBuilder.h"
#include "MusicFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/sdl/SdlAudioBackend.h"

namespace {

namespace fs = std::filesystem;

/// The SDL backend on the disk driver, writing to a file of the temporary folder while the
/// object lives; read() closes the device and answers the samples (stereo, 16-bit).
class DiskDevice {
public:
    DiskDevice()
        : file(fs::temp_directory_path() / ("trel-disk-" + std::to_string(::getpid()) + ".raw")) {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        sdl = &engine::AudioEngine::getInstance().useSdlBackend();
    }
    ~DiskDevice() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("SDL_DISKAUDIOFILE");
        fs::remove(file);
    }
    DiskDevice(const DiskDevice&) = delete;
    DiskDevice& operator=(const DiskDevice&) = delete;

    engine::SdlAudioBackend& backend() { return *sdl; }
    /// Samples written so far (the driver writes as the device plays, in real time).
    size_t written() const { return fs::exists(file) ? size_t(fs::file_size(file) / 2) : 0; }
    /// Closes the device (a fresh virtual backend takes over) and reads the recording.
    std::vector<int16_t> read() {
        engine::AudioEngine::getInstance().useVirtualBackend();
        std::ifstream raw(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    fs::path file;
    engine::SdlAudioBackend* sdl = nullptr;
};

double rms(const std::vector<int16_t>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0.0;
}

using DiskRecordedScreens = MusicFixture;

TEST_F(DiskRecordedScreens, AfterTheAccordionIsLeftByTheBackKeyTheParkSelectorsMusicIsHeardInFull) {
    DiskDevice device;
    ASSERT_EQ(device.backend().getDriverName(), "disk");
    show(screen::makeScene<AccordionScene>());
    // A finger lands on the wheel and stays: the tune's volume falls to nothing.
    auto* accordion = screenLayer<AccordionScene>();
    down(0, centreOf(builderOf(accordion)->getNodeById("wheel")));
    frames(30);
    ASSERT_LT(engine::AudioEngine::getInstance().getBackgroundMusicVolume(), 0.01f);
    up(0, centreOf(builderOf(accordion)->getNodeById("wheel")));
    backKey();
    settle();
    ASSERT_EQ(settledSceneName(), "ParkSelectorScene");
    const size_t from = device.written() + 2 * 44100 / 10;  // a tenth of a second later
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<int16_t> heard = device.read();
    ASSERT_GT(heard.size(), from + 2 * 44100 / 4);
    const double level = rms(heard, from, heard.size());

    // The same music recorded on its own, at full volume, over the same span.
    DiskDevice reference;
    screen::playMusic("clips/music.mp3");
    const size_t start = reference.written() + 2 * 44100 / 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<int16_t> alone = reference.read();
    ASSERT_GT(alone.size(), start + 2 * 44100 / 4);
    const double full = rms(alone, start, alone.size());
    std::printf("park selector music after the accordion: rms %.3f; on its own: %.3f\n", level,
                full);
    EXPECT_GT(full, 0.01);
    EXPECT_GT(level, 0.7 * full);
}

TEST(DiskRecording, APalmOnTheKeytarIsRecordedUnderTheCeilingIn256FrameBuffers) {
    DiskDevice device;
    auto& audio = engine::AudioEngine::getInstance();
    engine::SdlAudioBackend& sdl = device.backend();
    ASSERT_EQ(sdl.getDriverName(), "disk");
    const std::string notes = std::string(TREL_SOURCE_DIR) + "/content/PARK_MUSIC/keytar/snd/";
    std::vector<std::string> palm;
    for (int i = 0; i < 8; ++i) palm.push_back(notes + "key" + std::to_string(i) + ".wav");
    for (int i = 0; i < 2; ++i) palm.push_back(notes + "smallkey" + std::to_string(i) + ".wav");
    for (const std::string& note : palm) audio.preloadEffect(note);
    for (const std::string& note : palm) audio.playEffect(note);
    // The disk driver pulls in real time: wait (bounded) for a good part of the chord.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int bufferFrames = sdl.getBufferFrames();
    const std::vector<int16_t> samples = device.read();
    ASSERT_GT(samples.size(), 2u * 44100 / 4);
    int peak = 0;
    size_t clipped = 0;
    const int ceiling = int(engine::Mixer::CEILING * 32768.f);
    for (int16_t s : samples) {
        const int v = std::abs(int(s));
        peak = std::max(peak, v);
        if (v >= ceiling) ++clipped;
    }
    std::printf("disk driver: %d-frame buffers, %zu samples, peak %.3f, %zu clipped\n",
                bufferFrames, samples.size(), peak / 32768.0, clipped);
    EXPECT_EQ(bufferFrames, 256);
    EXPECT_GT(peak, int(0.3 * 32768));  // the chord was heard
    EXPECT_EQ(clipped, 0u);
}

}  // namespace
