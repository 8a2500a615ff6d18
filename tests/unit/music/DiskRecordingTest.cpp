// The music park's sound as the device gets it: the app's SDL backend on SDL's disk audio
// driver, which writes every buffer it pulls to a file. A palm on the keytar (ten notes at
// once) is recorded under the ceiling, with no clipped sample, in 256-frame buffers.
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

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/sdl/SdlAudioBackend.h"

namespace {

namespace fs = std::filesystem;

TEST(DiskRecording, APalmOnTheKeytarIsRecordedUnderTheCeilingIn256FrameBuffers) {
    const fs::path file =
        fs::temp_directory_path() / ("trel-disk-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto& audio = engine::AudioEngine::getInstance();
    engine::SdlAudioBackend& sdl = audio.useSdlBackend();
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
    audio.useVirtualBackend();  // closes the device: the file is complete
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");

    std::vector<char> bytes;
    {
        std::ifstream raw(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(raw), {});
    }
    fs::remove(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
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
