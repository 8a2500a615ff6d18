// A video's pictures on screen: the renderer's YUV pictures on every headless backend, and
// the player's two ways of putting pictures up (YUV for a GPU, RGBA for a renderer that
// draws on the CPU) showing the story's known frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Classes/platform/desktop/video/VideoPlayer.h"
#include "engine/audio/AudioEngine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr const char* kStory = TREL_SOURCE_DIR "/content/story_brave_boat/video.mp4";

// The size check comes first, so a read that gave anything but one RGBA pixel answers false
// instead of being indexed. The limits leave room for video coding and colour conversion, which
// need not give exactly 255, 0, 255.
bool isMagenta(const std::vector<uint8_t>& p) {
    return p.size() == 4 && p[0] > 220 && p[1] < 40 && p[2] > 220 && p[3] == 255;
}

std::vector<uint8_t> centrePixel(engine::Renderer& r) {
    return r.readPixels(r.getFrameWidth() / 2, r.getFrameHeight() / 2, 1, 1);
}

TEST(VideoPictures, AYuvPictureIsDrawnInItsColourOnEveryBackend) {
    // Each turn builds its own host, which its scope ends before the next backend's host is made.
    for (engine::Renderer::Backend backend : engine::Renderer::availableHeadlessBackends()) {
        SCOPED_TRACE(engine::Renderer::backendName(backend));
        auto host = engine::HeadlessHost::create({.width = 64, .height = 48, .backend = backend});
        ASSERT_TRUE(host);
        // Magenta in video levels (BT.601): Y 107, U 202, V 222; 8 × 8 pixels.
        const std::vector<uint8_t> y(64, 107), u(16, 202), v(16, 222);
        engine::RefPtr<engine::Texture2D> picture(engine::Texture2D::createYuv(8, 8));
        EXPECT_TRUE(picture->isYuv());
        engine::RefPtr<engine::Node> root(engine::Node::create());
        engine::Sprite* sprite = engine::Sprite::createWithTexture(picture);
        const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
        sprite->setPosition(visible.width / 2, visible.height / 2);
        // The 8 picture pixels are stretched to the full visible height, so the centred square
        // covers the pixel read at the frame's centre.
        sprite->setScale(visible.height / 8);
        root->addChild(sprite);
        // Drawn once before any planes are supplied. Planes of plain zeros would convert to green,
        // about 0, 135, 0, and break the limit of 40 below, so the texture has to start out as
        // video black.
        host->getRenderer().renderFrame(root);
        const std::vector<uint8_t> black = centrePixel(host->getRenderer());
        EXPECT_LT(black[0] + black[1] + black[2], 40) << "black before the first picture";
        // Chroma is halved both ways, hence rows of 8, 4 and 4 bytes. Red comes to about 1.164 ×
        // 91 + 1.596 × 94 = 256, clamped to 255; green is about 1 and blue about 255.
        picture->updateYuv(y.data(), 8, u.data(), 4, v.data(), 4);
        host->getRenderer().renderFrame(root);
        EXPECT_TRUE(isMagenta(centrePixel(host->getRenderer())));
    }
}

class PlayerPictures : public ::testing::TestWithParam<VideoPlayer::Pictures> {};

TEST_P(PlayerPictures, TheStorysKnownFrameIsOnScreenAtItsTime) {
    engine::FileUtils::getInstance().setSearchPaths({TREL_SOURCE_DIR "/assets"});
    auto host = engine::HeadlessHost::create({320, 240});
    ASSERT_TRUE(host);
    engine::AudioEngine::getInstance().useVirtualBackend();
    VideoPlayer player(true, GetParam());
    host->setOverlay(&player);
    // The end callback overwrites this text, so the empty string expected below proves both that
    // the video ended and that it reported no failure.
    std::string failure = "not ended";
    player.play(kStory, [&failure](const std::string& why) { failure = why; });
    host->advance(0.5);
    EXPECT_FALSE(isMagenta(centrePixel(host->getRenderer())));
    host->advance(0.6);  // 1.1 s: the marker frames (1.0 s to 1.25 s)
    EXPECT_TRUE(isMagenta(centrePixel(host->getRenderer())));
    for (int i = 0; i < 600 && player.isPlaying(); ++i) host->stepFrames(1);
    // The host was given the player's address and outlives it, since locals are destroyed in
    // reverse order, so the overlay is taken off before the player goes.
    host->setOverlay(nullptr);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(player.getDroppedPictures(), 0);
    engine::SceneManager::getInstance().startAnimation();
}

// A 4:3 story in a wider frame: black bars left and right, whatever the frame is cleared to.
TEST(VideoPictures, BarsBesideThePictureAreBlack) {
    engine::FileUtils::getInstance().setSearchPaths({TREL_SOURCE_DIR "/assets"});
    for (const engine::Color4F clear : {engine::Color4F{0.f, 0.f, 0.f, 1.f}, engine::Color4F{1.f, 0.f, 0.f, 1.f}}) {
        SCOPED_TRACE(clear.r);
        // At height 240 the 4:3 picture is 320 wide and centred, which leaves (480 - 320) / 2 = 80
        // pixels on each side. Columns 4 and 475 lie well inside the bars, column 240 in the
        // middle of the picture. Under the red clear colour an unpainted bar would read 255, 0, 0.
        auto host = engine::HeadlessHost::create({480, 240});
        ASSERT_TRUE(host);
        host->getRenderer().setClearColor(clear);
        engine::AudioEngine::getInstance().useVirtualBackend();
        VideoPlayer player(true);
        host->setOverlay(&player);
        player.play(kStory, nullptr);
        host->advance(0.5);
        for (int x : {4, 475}) {
            const std::vector<uint8_t> bar = host->getRenderer().readPixels(x, 20, 1, 1);
            EXPECT_EQ(bar, (std::vector<uint8_t>{0, 0, 0, 255})) << "x " << x;
        }
        const std::vector<uint8_t> inside = host->getRenderer().readPixels(240, 20, 1, 1);
        EXPECT_GT(inside[0] + inside[1] + inside[2], 100);  // the story's sea
        host->setOverlay(nullptr);
        // The video is dropped 0.5 s in, before its end; SceneManager is shared by the whole
        // process, so the test sets the scenes going again for whatever runs next.
        engine::SceneManager::getInstance().startAnimation();
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, PlayerPictures,
                         ::testing::Values(VideoPlayer::Pictures::Yuv, VideoPlayer::Pictures::Rgba),
                         [](const auto& test) {
                             return test.param == VideoPlayer::Pictures::Yuv ? "Yuv" : "Rgba";
                         });

}  // namespace
