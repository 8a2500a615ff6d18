/*
 * Checks the virtual audio backend, which plays nothing but keeps track of what would be sounding
 * and logs the commands it receives. Time comes from the SceneManager: runUntil() draws fixed
 * frames of 1/60 s, so ten seconds of music pass without waiting and with the same result on each
 * run. Commands go through AudioEngine, while the backend reference gives access to positions,
 * playing effects and the call log. The last three tests need no engine and call the static
 * fileDuration() on files they write themselves.
 */
#include "engine/audio/virtual/VirtualAudioBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

using engine::AudioCall;
using engine::AudioEngine;
using engine::FileUtils;
using engine::VirtualAudioBackend;
using services_test::countOccurrences;
using services_test::TempDir;
using services_test::writeBytes;
using services_test::writeMp3;
using services_test::writeWav;

namespace {

constexpr float kFrame = 1.f / 60;

class VirtualAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Puts the total time back to zero, which runUntil() relies on when it measures from the
        // start of the test.
        engine::SceneManager::getInstance().reset();
        FileUtils::getInstance().setSearchPaths({dir.path().string()});
        writeWav(dir.file("music.wav"), 1.5);
        writeWav(dir.file("note.wav"), 0.5, 22050, 2);
        // Selecting the backend again starts a fresh one, so no log entry, volume or playing sound
        // carries over from the previous test.
        backend = &audio.useVirtualBackend();
    }
    void TearDown() override {
        FileUtils::getInstance().setSearchPaths({});
        // Drops what the test left playing, as the engine singleton outlives the fixture.
        audio.useVirtualBackend();
    }

    // Advances the virtual clock to `seconds` after the start of the test (whole frames).
    void runUntil(double seconds) {
        // Stops at the frame nearest to `seconds`. The half frame absorbs rounding in the summed
        // time: at 1.39999 after 84 frames, a plain comparison with 1.4 would draw one frame too
        // many. A time already reached draws nothing.
        auto& scenes = engine::SceneManager::getInstance();
        while (scenes.getTotalTime() + kFrame / 2 < seconds) scenes.drawFrame(kFrame);
    }

    TempDir dir;
    AudioEngine& audio = AudioEngine::getInstance();
    // Set anew in SetUp(). It refers to the backend selected there, so a test that selects another
    // one must use the new reference instead.
    VirtualAudioBackend* backend = nullptr;
};

// The checks lie 0.1 s, or six frames, on either side of the 1.5 s end, so frame rounding cannot
// tip them.
TEST_F(VirtualAudioTest, MusicOfOneAndAHalfSecondsPlaysAt1_4AndNotAt1_6) {
    audio.playBackgroundMusic("music.wav", false);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    runUntil(1.4);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    runUntil(1.6);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(VirtualAudioTest, LoopingMusicNeverEnds) {
    audio.playBackgroundMusic("music.wav", true);
    runUntil(10.0);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // Six full rounds take 9 s, leaving 1.0 s into the seventh. The tolerance is a little more
    // than one frame (0.0167 s).
    EXPECT_NEAR(backend->getBackgroundMusicPosition(), 1.0, 0.02);  // 10 s mod 1.5 s
}

TEST_F(VirtualAudioTest, PausedMusicDoesNotEndAndResumesWhereItWas) {
    audio.playBackgroundMusic("music.wav", false);
    runUntil(0.5);
    audio.pauseBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    runUntil(5.0);
    // A paused track also counts as not playing, so this query is what tells a pause from an end.
    EXPECT_TRUE(backend->isBackgroundMusicPaused());
    EXPECT_NEAR(backend->getBackgroundMusicPosition(), 0.5, 0.02);
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // Of the 1.5 s, 0.5 were played before the pause. Resumed at 5.0, the remaining 1.0 s runs out
    // at 6.0, between the two checks.
    runUntil(5.9);  // 0.5 + 0.9 s played
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    runUntil(6.1);  // 0.5 + 1.1 s played
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(VirtualAudioTest, EndedOrStoppedMusicStaysOff) {
    audio.playBackgroundMusic("music.wav", false);
    runUntil(2.0);
    // The music ended at 1.5 s, so there is nothing left to pause, and resuming must not start it
    // again.
    audio.pauseBackgroundMusic();
    audio.resumeBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());

    audio.playBackgroundMusic("music.wav", true);
    // Stopping ends even a looping track for good: a later resume finds no music, and the file
    // name is empty.
    audio.stopBackgroundMusic(true);
    audio.resumeBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(backend->getBackgroundMusicFile(), "");
}

TEST_F(VirtualAudioTest, TheClockContinuesAcrossASceneManagerReset) {
    audio.playBackgroundMusic("music.wav", false);
    runUntil(1.0);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    engine::SceneManager::getInstance().reset();
    // The reset put the total time back to zero, so 0.6 means 0.6 s more. Together with the 1.0 s
    // before it that makes 1.6 s, past the end; a backend comparing raw total times would still
    // report music here.
    runUntil(0.6);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(VirtualAudioTest, EffectIdsAreDistinctAndStoppable) {
    const unsigned a = audio.playEffect("note.wav");
    const unsigned b = audio.playEffect("note.wav", true);
    const unsigned c = audio.playEffect("music.wav");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // No frame is drawn in this test, so the two effects played once cannot have run out. The list
    // is expected in the order of starting.
    EXPECT_EQ(backend->getPlayingEffects(), (std::vector<unsigned>{a, b, c}));

    audio.stopEffect(b);
    EXPECT_FALSE(backend->isEffectPlaying(b));
    EXPECT_TRUE(backend->isEffectPlaying(a));
    EXPECT_TRUE(backend->isEffectPlaying(c));
    audio.stopEffect(b);      // again: nothing
    audio.stopEffect(12345);  // unknown: nothing

    audio.stopAllEffects();
    EXPECT_TRUE(backend->getPlayingEffects().empty());
    EXPECT_NE(audio.playEffect("note.wav"), c);  // ids are never reused
}

TEST_F(VirtualAudioTest, EffectEndsAfterItsDurationUnlessLooping) {
    const unsigned once = audio.playEffect("note.wav");
    const unsigned looping = audio.playEffect("note.wav", true);
    // The effect lasts 0.5 s; 27 frames fall short of that and 33 frames go past it.
    runUntil(0.45);
    EXPECT_TRUE(backend->isEffectPlaying(once));
    runUntil(0.55);
    EXPECT_FALSE(backend->isEffectPlaying(once));
    runUntil(30.0);
    EXPECT_TRUE(backend->isEffectPlaying(looping));
}

TEST_F(VirtualAudioTest, UnloadStopsTheEffectsOfThatFile) {
    // Both effects loop, so only the unload can explain one of them ending.
    const unsigned note = audio.playEffect("note.wav", true);
    const unsigned other = audio.playEffect("music.wav", true);
    audio.unloadEffect("note.wav");
    EXPECT_FALSE(backend->isEffectPlaying(note));
    EXPECT_TRUE(backend->isEffectPlaying(other));
}

TEST_F(VirtualAudioTest, EveryCommandIsRecordedInOrder) {
    // Moves the clock off zero first, so that the time stored in the first entry can be told from
    // a default value.
    runUntil(0.5);
    audio.playBackgroundMusic("music.wav", true);
    audio.setBackgroundMusicVolume(0.25f);
    const unsigned id = audio.playEffect("note.wav", false, 1.f, -0.5f, 0.75f);
    audio.stopEffect(id);
    audio.pauseBackgroundMusic();
    audio.resumeBackgroundMusic();
    audio.stopAllEffects();
    audio.preloadEffect("note.wav");
    audio.unloadEffect("note.wav");
    audio.stopBackgroundMusic(true);
    audio.isBackgroundMusicPlaying();  // a query: not recorded

    const auto& log = backend->getCallLog();
    using K = AudioCall::Kind;
    std::vector<K> kinds;
    for (const auto& call : log) kinds.push_back(call.kind);
    // Ten commands give ten entries, and the indexes used below follow this order: 0 is the music
    // start, 2 and 3 the effect's start and stop, 9 the final music stop.
    EXPECT_EQ(kinds, (std::vector<K>{K::PlayMusic, K::SetMusicVolume, K::PlayEffect, K::StopEffect,
                                     K::PauseMusic, K::ResumeMusic, K::StopAllEffects,
                                     K::PreloadEffect, K::UnloadEffect, K::StopMusic}));
    EXPECT_EQ(log[0].file, "music.wav");
    EXPECT_TRUE(log[0].loop);
    EXPECT_NEAR(log[0].time, 0.5, 1e-4);
    EXPECT_FLOAT_EQ(log[1].volume, 0.25f);
    EXPECT_EQ(log[2].file, "note.wav");
    EXPECT_FLOAT_EQ(log[2].pan, -0.5f);
    EXPECT_FLOAT_EQ(log[2].gain, 0.75f);
    EXPECT_EQ(log[2].id, id);
    // A stop is logged with the id that playEffect() returned, so the two entries can be matched.
    EXPECT_EQ(log[3].id, id);
    EXPECT_TRUE(log[9].releaseData);

    backend->clearCallLog();
    EXPECT_TRUE(backend->getCallLog().empty());
}

TEST_F(VirtualAudioTest, WithLoggingOffCommandsStillActButAreNotRecorded) {
    audio.playBackgroundMusic("music.wav", true);
    backend->setCallLogging(false);
    // While logging is off the volume and the effect still take effect, but neither adds an entry.
    audio.setBackgroundMusicVolume(0.25f);
    const unsigned id = audio.playEffect("note.wav", true, 1.f, 0.f, 1.f);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.25f);
    EXPECT_TRUE(backend->isEffectPlaying(id));
    ASSERT_EQ(backend->getCallLog().size(), 1u) << "what was recorded before stays";
    EXPECT_EQ(backend->getCallLog()[0].kind, AudioCall::Kind::PlayMusic);

    backend->setCallLogging(true);
    audio.stopEffect(id);
    // The entry from before the gap is followed directly by the new one. ASSERT guards the index
    // on the next line.
    ASSERT_EQ(backend->getCallLog().size(), 2u);
    EXPECT_EQ(backend->getCallLog()[1].kind, AudioCall::Kind::StopEffect);
}

TEST_F(VirtualAudioTest, VolumeAndGainAreClampedToZeroToOne) {
    struct Case {
        float given, kept;
    };
    for (const Case c : {Case{1.5f, 1.f}, Case{-0.5f, 0.f}, Case{0.4f, 0.4f}}) {
        audio.setBackgroundMusicVolume(c.given);
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), c.kept);
    }
    audio.playEffect("note.wav", false, 1.f, 3.f, 7.f);
    // The log holds the values after clamping, not those passed in: gain 7 and pan 3 both become
    // 1.
    EXPECT_FLOAT_EQ(backend->getCallLog().back().gain, 1.f);
    EXPECT_FLOAT_EQ(backend->getCallLog().back().pan, 1.f);
}

TEST_F(VirtualAudioTest, MissingOrUnreadableFileIsSilenceReportedOnce) {
    writeBytes(dir.file("noise.wav"), "this is not a sound");
    ::testing::internal::CaptureStderr();
    audio.playBackgroundMusic("absent.mp3", true);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Each file is asked for twice, so a second report would show in the counts below.
    audio.playBackgroundMusic("absent.mp3", true);
    const unsigned id = audio.playEffect("noise.wav");
    audio.playEffect("noise.wav");
    EXPECT_FALSE(backend->isEffectPlaying(id));
    // An id that never came to play must be accepted by stopEffect() like any other.
    audio.stopEffect(id);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOccurrences(err, "absent.mp3"), 1u);
    EXPECT_EQ(countOccurrences(err, "noise.wav"), 1u);
}

TEST_F(VirtualAudioTest, SelectingTheBackendStartsAFreshOne) {
    audio.playBackgroundMusic("music.wav", true);
    VirtualAudioBackend& fresh = audio.useVirtualBackend();
    // The old backend's log and looping music do not carry over to the new one.
    EXPECT_EQ(audio.getVirtualBackend(), &fresh);
    EXPECT_TRUE(fresh.getCallLog().empty());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST(VirtualAudioDuration, WavLengthComesFromItsHeader) {
    TempDir dir;
    struct Case {
        double seconds;
        int rate, channels, bits;
    };
    // The cases vary rate, channels and sample size together, since each enters the result: 1.5 s
    // of 8000 Hz mono 16-bit is 24000 data bytes at 16000 bytes per second. Each case comes to a
    // whole number of frames, so rounding adds no error.
    const Case cases[] = {{1.5, 8000, 1, 16}, {0.25, 44100, 2, 16}, {2.0, 11025, 1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir.file("t.wav");
        writeWav(path, c.seconds, c.rate, c.channels, c.bits);
        const auto d = VirtualAudioBackend::fileDuration(path);
        ASSERT_TRUE(d.has_value());
        EXPECT_NEAR(*d, c.seconds, 1e-4);
    }
}

TEST(VirtualAudioDuration, Mp3LengthComesFromAScanOfItsFrames) {
    TempDir dir;
    struct Case {
        int frames;
        bool id3, xing;
    };
    // The ID3 tag must be skipped and the Xing frame left out: 77 frames last 2.0114 s, and
    // counting a 78th would give 2.0376 s.
    for (const Case c : {Case{40, false, false}, Case{40, true, false}, Case{77, true, true}}) {
        SCOPED_TRACE(c.frames);
        const std::string path = dir.file("t.mp3");
        writeMp3(path, c.frames, c.id3, c.xing);
        const auto d = VirtualAudioBackend::fileDuration(path);
        ASSERT_TRUE(d.has_value());
        // The tolerance demands a real frame count. Dividing the size by the bit rate gives 40 *
        // 417 * 8 / 128000 = 1.0425 s for 40 frames, where 1.0449 s is right.
        EXPECT_NEAR(*d, c.frames * 1152.0 / 44100.0, 1e-6);
    }
}

TEST(VirtualAudioDuration, FilesThatAreNotSoundHaveNoLength) {
    TempDir dir;
    // Carries the RIFF and WAVE marks but no format or data chunk, so checking the marks alone is
    // not enough.
    writeBytes(dir.file("text.wav"), "RIFF....WAVEjunk");
    writeBytes(dir.file("empty.mp3"), "");
    EXPECT_FALSE(VirtualAudioBackend::fileDuration(dir.file("text.wav")).has_value());
    EXPECT_FALSE(VirtualAudioBackend::fileDuration(dir.file("empty.mp3")).has_value());
    EXPECT_FALSE(VirtualAudioBackend::fileDuration(dir.file("absent.wav")).has_value());
}

}  // namespace
