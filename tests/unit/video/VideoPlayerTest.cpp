// The in-app player as the app uses it: DesktopPlatform with a headless host, the generated
// story video (its pictures are magenta from 1.0 s to 1.25 s) copied into the bundle cache.
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/platform/desktop/video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStory = TREL_SOURCE_DIR "/content/story_brave_boat/video.mp4";
constexpr const char* kMusic = "videos/music.mp3";
// Each host step stands for 1/60 s, so three seconds make 180 steps; the end-of-video checks allow
// 6 steps (0.1 s) either way.
constexpr int kVideoFrames = 3 * 60;  // the story lasts 3 s

// Linux lists one directory in /proc/self/task per thread of the calling process, so counting the
// entries counts the live threads.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A file that cannot be opened reads as an empty string, so searching it finds nothing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VideoPlayerTest : public ::testing::Test {
protected:
    // The writable path is set before the platform is made. GTEST_SKIP returns from here with
    // `platform` still null; TearDown runs all the same, and resetting null pointers does nothing.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-video-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, so it needs a mutable buffer.
        dir = mkdtemp(pattern.data());
        auto& files = engine::FileUtils::getInstance();
        files.setSearchPaths({TREL_SOURCE_DIR "/assets"});
        ASSERT_TRUE(files.setWritablePath((dir / "data").string()));
        host = engine::HeadlessHost::create({320, 240});
        if (!host) GTEST_SKIP() << "no headless renderer here";
        engine::AudioEngine::getInstance().useVirtualBackend();
        DesktopPlatform::Options options;
        options.offline = true;
        options.analyticsFile = (dir / "analytics.jsonl").string();
        platform = std::make_unique<DesktopPlatform>(options);
        platform->attachVideoPlayer(*host, true);
        auto& sm = engine::SceneManager::getInstance();
        // The scene manager is a singleton that outlives each test: the first test in the process
        // has to start it, later ones find a running scene and replace it.
        if (sm.getRunningScene() == nullptr) {
            sm.runWithScene(engine::Scene::create());
        } else {
            sm.replaceScene(engine::Scene::create());
        }
        host->stepFrames(1);
    }
    void TearDown() override {
        // The host goes first because it draws the player as its overlay, and the platform is what
        // keeps that player alive.
        host.reset();
        platform.reset();
        // A test may end mid-video, with the animation still stopped by play(). The scene manager
        // is shared, so without this the next test would start with it stopped.
        engine::SceneManager::getInstance().startAnimation();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    /// `bytes` (default: the story video) as bundle `id`'s video in the cache.
    std::string cachedVideo(const std::string& id, const std::string& bytes = readFile(kStory)) {
        const fs::path path = fs::path(trel_test::bundlePaths().bundlePath(id)) / "video.mp4";
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    /// What System::playVideo does: music paused, frames stopped, then the platform plays.
    void play(const std::string& video) {
        // Music is started before it is paused so that there is something to resume: finding it
        // playing afterwards shows that the end of the video resumed it. The same holds for the
        // stopped animation.
        auto& audio = engine::AudioEngine::getInstance();
        audio.playBackgroundMusic(kMusic, true);
        audio.pauseBackgroundMusic();
        engine::SceneManager::getInstance().stopAnimation();
        platform->playVideo(video.c_str());
    }
    /// Frames until the video ends (at most 20 s of them); answers the frames stepped.
    int stepToTheEnd() {
        // Answers 0 if nothing is playing, and 1200 if the video was still running when the limit
        // was reached. Tests that expect an early end therefore check for less than 20 * 60.
        int frames = 0;
        for (; frames < 20 * 60 && platform->isPlayingVideo(); ++frames) host->stepFrames(1);
        return frames;
    }
    /// The frame's pixel at its centre, RGBA.
    std::vector<uint8_t> centrePixel() {
        engine::Renderer& r = host->getRenderer();
        return r.readPixels(r.getFrameWidth() / 2, r.getFrameHeight() / 2, 1, 1);
    }

    fs::path dir;
    std::unique_ptr<engine::HeadlessHost> host;
    std::unique_ptr<DesktopPlatform> platform;
};

// The limits leave room for colour shifts from lossy video coding: pure magenta (255, 0, 255)
// passes, and so does (235, 20, 240). The size check comes first so that a short read-back is
// never indexed; alpha is ignored.
bool isMarker(const std::vector<uint8_t>& p) {
    return p.size() == 4 && p[0] > 230 && p[1] < 30 && p[2] > 230;
}

TEST_F(VideoPlayerTest, LocalFilePlaysToItsEndThenFramesAndMusicResume) {
    play(cachedVideo("STORY"));
    EXPECT_TRUE(platform->isPlayingVideo());
    // Taken after play() has stopped the animation, so if the count is the same at the end, the
    // host's steps drew only the video.
    const uint64_t appFrames = engine::SceneManager::getInstance().getTotalFrames();
    const int frames = stepToTheEnd();
    EXPECT_NEAR(frames, kVideoFrames, 6);
    EXPECT_FALSE(platform->isPlayingVideo());
    EXPECT_EQ(engine::SceneManager::getInstance().getTotalFrames(), appFrames);  // the app drew none
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
    EXPECT_TRUE(engine::AudioEngine::getInstance().isBackgroundMusicPlaying());
    EXPECT_EQ(readFile(dir / "analytics.jsonl").find("VideoPlayer:playError"), std::string::npos);
}

TEST_F(VideoPlayerTest, MidVideoFrameShowsTheKnownColourAndOnlyThere) {
    play(cachedVideo("STORY"));
    // The three samples fall at 0.5 s, 1.1 s and 1.6 s. The middle one lies 0.1 s after the
    // magenta begins and 0.15 s before it ends, so a picture that is a frame or two late does not
    // change the result.
    host->advance(0.5);
    EXPECT_FALSE(isMarker(centrePixel()));
    host->advance(0.6);  // 1.1 s
    EXPECT_TRUE(isMarker(centrePixel()));
    host->advance(0.5);  // 1.6 s
    EXPECT_FALSE(isMarker(centrePixel()));
    EXPECT_TRUE(platform->isPlayingVideo());
}

// Headless, the story's sound plays on the virtual device, a second of it per second of
// frames, and its stream ends with the video.
TEST_F(VideoPlayerTest, ItsSoundIsPlayedOnTheVirtualDeviceUntilTheEnd) {
    engine::VirtualAudioBackend* device = engine::AudioEngine::getInstance().getVirtualBackend();
    ASSERT_NE(device, nullptr);
    play(cachedVideo("STORY"));
    // Finds the id of the first logged call of a kind. 0 stands for "no such call", which is why
    // the test first asserts that the opened stream's id is not 0.
    auto streamCall = [device](engine::AudioCall::Kind kind) -> unsigned {
        for (const engine::AudioCall& call : device->getCallLog())
            if (call.kind == kind) return call.id;
        return 0;
    };
    const unsigned stream = streamCall(engine::AudioCall::Kind::OpenStream);
    ASSERT_NE(stream, 0u);
    host->advance(1.0);
    const engine::VirtualAudioBackend::StreamPlay played = device->getStreamPlay(stream);
    // One step is 48000 / 60 = 800 sound frames. The second has 60 steps but the first one only
    // starts the sound, which leaves 59 * 800 = 47200.
    EXPECT_EQ(played.frames, 59 * 800);  // it starts with the first picture, in the first frame
    EXPECT_EQ(played.soundFrames, played.frames);
    EXPECT_GT(played.peak, 3000);  // the story's tune, not silence
    EXPECT_EQ(streamCall(engine::AudioCall::Kind::CloseStream), 0u);
    stepToTheEnd();
    EXPECT_EQ(streamCall(engine::AudioCall::Kind::CloseStream), stream);
    // The tolerance of 4800 sound frames is 0.1 s, the same as the 6 video frames allowed
    // elsewhere.
    EXPECT_NEAR(device->getStreamPlay(stream).soundFrames, 3 * 48000, 4800);  // all 3 s of it
}

// A minimised window: the video waits, silent, and goes on where it was.
TEST_F(VideoPlayerTest, InTheBackgroundItPausesAndGoesOnWhereItWasWhenTheAppComesBack) {
    engine::VirtualAudioBackend* device = engine::AudioEngine::getInstance().getVirtualBackend();
    ASSERT_NE(device, nullptr);
    play(cachedVideo("STORY"));
    const unsigned stream = device->getCallLog().back().id;  // its last command: the held sound
    host->advance(1.1);
    ASSERT_TRUE(isMarker(centrePixel()));
    const int64_t heard = device->getStreamPlay(stream).frames;
    host->enterBackground();
    host->advance(5.0);  // longer than the video
    EXPECT_TRUE(platform->isPlayingVideo());
    // Exact equality: not one sound frame may be taken during the five seconds in the background.
    EXPECT_EQ(device->getStreamPlay(stream).frames, heard);
    host->enterForeground();
    host->stepFrames(1);
    EXPECT_TRUE(isMarker(centrePixel()));
    EXPECT_GT(device->getStreamPlay(stream).frames, heard);
    // 67 steps were played before this: 66 for the 1.1 s and one after the return. The background
    // time is left out, so the total comes to about 180 only if the video really stood still.
    EXPECT_NEAR(stepToTheEnd() + 67, kVideoFrames, 6);
}

TEST_F(VideoPlayerTest, BackKeyEndsItEarlyAndTheAppNeverSeesTheKey) {
    int appKeys = 0;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyReleased = [&appKeys](engine::KeyCode, engine::Event*) { ++appKeys; };
    auto* dispatcher = engine::SceneManager::getInstance().getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    play(cachedVideo("STORY"));
    host->advance(0.5);
    // Press and release are queued together, so the single step below handles the whole key stroke
    // while the video is still playing.
    engine::SceneManager::getInstance().queueKey(engine::KeyCode::Back, true);
    engine::SceneManager::getInstance().queueKey(engine::KeyCode::Back, false);
    host->stepFrames(1);
    EXPECT_FALSE(platform->isPlayingVideo());
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
    EXPECT_TRUE(engine::AudioEngine::getInstance().isBackgroundMusicPlaying());
    // The app runs again from here, so a key that had only been held back would reach the listener
    // in these frames.
    host->stepFrames(2);
    EXPECT_EQ(appKeys, 0);
    // The dispatcher outlives this test and the listener's callback refers to the local `appKeys`,
    // so it must not stay registered.
    dispatcher->removeEventListener(listener);
}

TEST_F(VideoPlayerTest, ReturnToTheForegroundMidVideoKeepsTheAppStoppedAndSilentUntilTheEnd) {
    play(cachedVideo("STORY"));
    host->advance(0.5);
    // What the app does when it comes back to the foreground.
    engine::SceneManager::getInstance().startAnimation();
    engine::AudioEngine::getInstance().resumeBackgroundMusic();
    // One step is enough for the player to stop the animation and the music again.
    host->stepFrames(1);
    EXPECT_TRUE(platform->isPlayingVideo());
    EXPECT_FALSE(engine::SceneManager::getInstance().isAnimating());
    EXPECT_FALSE(engine::AudioEngine::getInstance().isBackgroundMusicPlaying());
    stepToTheEnd();
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
    EXPECT_TRUE(engine::AudioEngine::getInstance().isBackgroundMusicPlaying());
}

TEST_F(VideoPlayerTest, DamagedFileEndsWithAQualityEventNamingTheFileAndTheAppGoesOn) {
    std::string damaged = readFile(kStory);
    damaged.resize(damaged.size() / 3);  // cut off mid-way
    struct Case {
        const char* id;
        std::string bytes;
    };
    // The first case is no video at all; the second starts like a real one and breaks off after a
    // third of its bytes.
    for (const Case& c : {Case{"GARBAGE", std::string(5000, 'x')}, Case{"CUT", damaged}}) {
        SCOPED_TRACE(c.id);
        const std::string video = cachedVideo(c.id, c.bytes);
        play(video);
        EXPECT_LT(stepToTheEnd(), 20 * 60);
        EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
        const std::string analytics = readFile(dir / "analytics.jsonl");
        EXPECT_NE(analytics.find("VideoPlayer:playError"), std::string::npos);
        // Both rounds share one analytics file, so in the second round it may already hold the
        // first one's event. The case's id in the path ties the event to this round.
        EXPECT_NE(analytics.find(std::string(c.id) + "/video.mp4: "), std::string::npos) << analytics;
    }
}

TEST_F(VideoPlayerTest, StreamFromTheContentServerPlaysToItsEnd) {
    trel_test::TestHttpServer server;
    server.serve("/stream/story_brave_boat.mp4", {.body = readFile(kStory), .contentType = "video/mp4"});
    play(server.url("/stream/story_brave_boat.mp4"));
    host->advance(1.1);
    EXPECT_TRUE(isMarker(centrePixel()));
    // The 1.1 s already shown are 66 steps, which are added to those still to come.
    EXPECT_NEAR(stepToTheEnd() + 66, kVideoFrames, 6);
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
    EXPECT_EQ(readFile(dir / "analytics.jsonl").find("VideoPlayer:playError"), std::string::npos);
}

TEST_F(VideoPlayerTest, MissingOrBrokenOffStreamEndsWithAQualityEventNamingTheAddress) {
    const std::string story = readFile(kStory);
    trel_test::TestHttpServer server;
    // This answer starts as a proper video and breaks off after half the bytes; the other path is
    // not served at all.
    server.serve("/stream/cut.mp4", {.body = story, .contentType = "video/mp4", .cutAfterBytes = story.size() / 2});
    for (const char* path : {"/stream/missing.mp4", "/stream/cut.mp4"}) {
        SCOPED_TRACE(path);
        play(server.url(path));
        EXPECT_LT(stepToTheEnd(), 20 * 60);
        EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
        const std::string analytics = readFile(dir / "analytics.jsonl");
        // The address must come directly after the event's name as the start of its message, with
        // the reason following the colon.
        EXPECT_NE(analytics.find("\"VideoPlayer:playError\", \"message\": \"" + server.url(path) + ": "),
                  std::string::npos)
            << analytics;
    }
}

TEST_F(VideoPlayerTest, NoDecoderThreadOutlivesThePlayer) {
    // Counted with the host and platform already running, so their threads belong to the baseline
    // and only those added by playing are measured.
    const int before = threadCount();
    play(cachedVideo("STORY"));
    host->advance(0.2);
    // Shows that playing does add threads; without this the equal counts below would prove
    // nothing.
    EXPECT_GT(threadCount(), before);
    stepToTheEnd();
    // Compared without waiting, so the threads must already be gone when the video counts as
    // ended.
    EXPECT_EQ(threadCount(), before);
    play(cachedVideo("STORY"));  // and when the app ends mid-video
    host->advance(0.2);
    // The platform is destroyed while the host lives on, so the host must let go of the player
    // first.
    host->setOverlay(nullptr);
    platform.reset();
    EXPECT_EQ(threadCount(), before);
}

// A window's player: its sound goes to the SDL mixer (the dummy driver here, which takes
// sound at its real rate) and is the clock; the frames come in real time.
TEST_F(VideoPlayerTest, WithSoundThePlayerFollowsTheSoundToTheEnd) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Replaces the virtual device chosen in SetUp; the virtual one is put back below, before the
    // next test.
    engine::AudioEngine::getInstance().useSdlBackend();
    VideoPlayer player(false);
    host->setOverlay(&player);
    // Starts as a text that the final check rejects, so that check also proves the callback was
    // called.
    std::string failure = "not ended";
    player.play(cachedVideo("STORY"), [&failure](const std::string& why) { failure = why; });
    for (int i = 0; i < 600 && player.isPlaying(); ++i) {  // at most 10 s
        host->stepFrames(1);
        // The sound runs in real time, so the steps must too: without the sleep all 600 would be
        // used up long before three seconds of sound had played.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // `player` is a local object and the host outlives it, so the overlay is cleared before it
    // goes out of scope.
    host->setOverlay(nullptr);
    engine::AudioEngine::getInstance().useVirtualBackend();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(failure, "");
    EXPECT_GT(player.getTime(), 2.5);  // the sound's clock reached the video's end
}

}  // namespace
