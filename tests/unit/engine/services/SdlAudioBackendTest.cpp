/*
 * Runs the audio engine on its SDL backend and checks driver choice, effect caching, effect ids,
 * music control and error reports. The fixture writes three short sounds and one undecodable file
 * into a temporary directory and makes that directory the search path; each test then selects the
 * backend itself. SDL_AUDIODRIVER has to be set before that selection, since the driver is opened
 * there. Playback runs in real time, so a test that needs music to keep going loops it, and the
 * one that needs an ending polls for it.
 */
#include "engine/audio/sdl/SdlAudioBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/io/FileUtils.h"

using engine::AudioEngine;
using engine::FileUtils;
using engine::SdlAudioBackend;
using services_test::countOccurrences;
using services_test::TempDir;
using services_test::writeBytes;
using services_test::writeMp3;
using services_test::writeWav;

namespace {

// SDL's dummy driver: no sound device needed, nothing heard.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        FileUtils::getInstance().setSearchPaths({dir.path().string()});
        writeWav(dir.file("a.wav"), 0.3);
        writeWav(dir.file("b.wav"), 0.2, 22050, 2);
        writeMp3(dir.file("tune.mp3"), 40);
        writeBytes(dir.file("broken.wav"), "RIFF but nothing a decoder wants");
    }
    void TearDown() override {
        // The engine is a singleton that outlives the fixture, so the SDL backend is replaced
        // here, before `dir` is destroyed and its sound files are deleted.
        audio.useVirtualBackend();
        FileUtils::getInstance().setSearchPaths({});
    }

    // Waits (bounded) for the music to end on its own.
    bool waitForMusicEnd(double maxSeconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        // Polls every 10 ms against a monotonic clock, so a change of the system time can neither
        // cut the wait short nor stretch it. False means the limit passed with music still
        // playing.
        while (std::chrono::steady_clock::now() < deadline) {
            if (!audio.isBackgroundMusicPlaying()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir dir;
    AudioEngine& audio = AudioEngine::getInstance();
};

TEST_F(SdlAudioTest, OpensTheDriverAskedFor) {
    SdlAudioBackend& sdl = audio.useSdlBackend();
    EXPECT_EQ(sdl.getDriverName(), "dummy");
    EXPECT_EQ(audio.getVirtualBackend(), nullptr);
}

TEST_F(SdlAudioTest, FallsBackToTheDummyDriverWithoutASoundDevice) {
    ::setenv("SDL_AUDIODRIVER", "no-such-device", 1);
    ::testing::internal::CaptureStderr();
    SdlAudioBackend& sdl = audio.useSdlBackend();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(sdl.getDriverName(), "dummy");
    EXPECT_NE(err.find("no sound device"), std::string::npos);
    // Looped, because the 0.3 s file played once could end before the check on a slow machine.
    audio.playBackgroundMusic("a.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlAudioTest, EffectsOfOneFileShareOneDecodedCopy) {
    SdlAudioBackend& sdl = audio.useSdlBackend();
    audio.playEffect("a.wav");
    audio.playEffect("a.wav", true);
    audio.playEffect("a.wav");
    // Three plays of one file, looping or not, count as a single cache entry. Preloading b.wav
    // makes two, unloading a.wav leaves one, and the MP3 brings it back to two.
    EXPECT_EQ(sdl.getCachedEffectCount(), 1u);
    audio.preloadEffect("b.wav");
    EXPECT_EQ(sdl.getCachedEffectCount(), 2u);
    audio.unloadEffect("a.wav");
    EXPECT_EQ(sdl.getCachedEffectCount(), 1u);
    audio.playEffect("tune.mp3");  // MP3 effects decode too
    EXPECT_EQ(sdl.getCachedEffectCount(), 2u);
}

TEST_F(SdlAudioTest, EffectIdsAreDistinctAndStoppable) {
    audio.useSdlBackend();
    const unsigned a = audio.playEffect("a.wav", true);
    const unsigned b = audio.playEffect("b.wav", true, 1.f, -1.f, 0.5f);
    EXPECT_NE(a, b);
    audio.stopEffect(a);
    // Stopping an id twice, an unknown id, or one already ended by stopAllEffects() has to be
    // harmless; the test passes if these calls simply return.
    audio.stopEffect(a);
    audio.stopEffect(999999);
    audio.stopAllEffects();
    audio.stopEffect(b);
}

TEST_F(SdlAudioTest, MusicPlaysPausesResumesAndStops) {
    audio.useSdlBackend();
    // The same cycle runs for WAV and MP3. Looping keeps the result independent of how long the
    // steps take.
    for (const char* file : {"a.wav", "tune.mp3"}) {
        SCOPED_TRACE(file);
        audio.playBackgroundMusic(file, true);
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        audio.pauseBackgroundMusic();
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        audio.resumeBackgroundMusic();
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        audio.stopBackgroundMusic(false);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        audio.playBackgroundMusic(file, true);  // the kept data plays again
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        audio.stopBackgroundMusic(true);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    }
    audio.setBackgroundMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.5f);
}

TEST_F(SdlAudioTest, MusicPlayedOnceEndsByItself) {
    audio.useSdlBackend();
    audio.playBackgroundMusic("b.wav", false);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // The file lasts 0.2 s; the 10 s limit only matters when the music fails to end.
    EXPECT_TRUE(waitForMusicEnd(10.0));
}

TEST_F(SdlAudioTest, MissingOrUndecodableFilesAreSilenceReportedOnce) {
    audio.useSdlBackend();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        audio.playBackgroundMusic("absent.wav", true);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        // The id returned for an undecodable file must still be accepted by stopEffect().
        audio.stopEffect(audio.playEffect("broken.wav"));
        audio.playEffect("absent.mp3");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Three rounds ask for each bad file three times, yet its name may occur in the captured
    // output just once.
    EXPECT_EQ(countOccurrences(err, "absent.wav"), 1u);
    EXPECT_EQ(countOccurrences(err, "broken.wav"), 1u);
    EXPECT_EQ(countOccurrences(err, "absent.mp3"), 1u);
}

}  // namespace
