/*
 * Takes one GameApp by hand into the background and back, and reads the audio backend and the
 * scene manager's animation flag after each of the two calls.
 */
#include <gtest/gtest.h>

#include "Classes/GameApp.h"
#include "Classes/system/Platform.h"
#include "SceneFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/SceneManager.h"

namespace {

class GameAppLifecycle : public SceneFixture {};

TEST_F(GameAppLifecycle, BackgroundStopsEffectsPausesMusicAndFramesForegroundResumes) {
    auto& audioEngine = engine::AudioEngine::getInstance();
    auto& manager = engine::SceneManager::getInstance();
    audioEngine.playBackgroundMusic("home/music.wav", true);
    const unsigned effect = audioEngine.playEffect("commons/screen_next.wav");
    // The test stops here if the effect never started, because the later check that it no longer
    // plays would then pass without the app having stopped anything.
    ASSERT_TRUE(audio().isEffectPlaying(effect));
    GameApp app(nullptr);

    app.applicationDidEnterBackground();
    EXPECT_FALSE(audio().isEffectPlaying(effect));
    EXPECT_TRUE(audio().isBackgroundMusicPaused());
    EXPECT_FALSE(manager.isAnimating());

    app.applicationWillEnterForeground();
    EXPECT_FALSE(audio().isBackgroundMusicPaused());
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(audio().getBackgroundMusicFile(), "home/music.wav");
    EXPECT_TRUE(manager.isAnimating());
}

}  // namespace
