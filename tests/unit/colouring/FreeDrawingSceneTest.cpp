/*
 * Plays the free drawing game through simulated touches and button presses, then checks the pixels
 * left on its drawing surface and the counts its frame keeps. Every test gets its scene from
 * start(), which installs the content and shows the screen; strokes go in through the fixture's
 * touch helpers and come back as bytes read from the render texture. Many checks look at the green
 * byte alone, because it separates the first paint (0x3b) from white paper (255). The undo tests
 * compare whole surfaces byte for byte.
 */
#include "Classes/games/colouring/FreeDrawingScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Classes/scenes/Screen.h"
#include "Classes/ui/UiBuilder.h"
#include "ColouringSceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace {

class FreeDrawingSceneTest : public ColouringSceneFixture {
protected:
    // The bundle has to be in place before makeScene builds the scene from it. The first test
    // checks the returned pointer for null before it relies on it.
    FreeDrawingScene* start() {
        installBundle();
        show(screen::makeScene<FreeDrawingScene>());
        return screenLayer<FreeDrawingScene>();
    }
    /// The surface's pixel under a world point (the surface covers the screen).
    static std::array<uint8_t, 4> surfaceAt(FreeDrawingScene* scene, engine::Vec2 world) {
        const std::vector<uint8_t> px = scene->getRenderTexture()->readPixels();
        // Rows are counted up from world y = 0 and a pixel takes four bytes, so (300, 400) starts
        // at (400 * 1024 + 300) * 4 = 1639600. The 1024 fits the default frame size only; a test
        // at another size needs its own index.
        const size_t index =
            (static_cast<size_t>(world.y) * 1024 + static_cast<size_t>(world.x)) * 4;
        return {px[index], px[index + 1], px[index + 2], px[index + 3]};
    }
};

TEST_F(FreeDrawingSceneTest, StartsWhiteOnTheFirstTemplateWithTheFirstPaint) {
    FreeDrawingScene* scene = start();
    ASSERT_NE(scene, nullptr);
    ColouringFrame& frame = scene->getFrame();
    EXPECT_TRUE(builderOf(scene)->getNodeById("template0")->isVisible());
    // Showing the first page already counts as one change, which is why a single page turn later
    // gives 2.
    EXPECT_EQ(frame.getTemplateChanges(), 1);
    EXPECT_EQ(frame.getCurrentColorName(), "paintCan0");
    EXPECT_LT(std::abs(frame.getPaletteVelocity()), 1.0f) << "no spin at start";
    EXPECT_FLOAT_EQ(scene->getTraceRadius(), 12.0f);
    EXPECT_EQ(scene->getRenderTexture()->getContentSize().width, 1024.0f);
    EXPECT_EQ(surfaceAt(scene, {300.0f, 400.0f}), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(FreeDrawingSceneTest, ThreeMovesAndALiftDrawFourSegments) {
    FreeDrawingScene* scene = start();
    // The first point is the touch down and the last is the lift, so five points make four
    // segments, and each segment counts as one use of the paint.
    touch(
        {{200.0f, 300.0f}, {250.0f, 300.0f}, {300.0f, 300.0f}, {350.0f, 300.0f}, {400.0f, 300.0f}});
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 4u);
    for (float x : {210.0f, 290.0f, 390.0f})
        EXPECT_EQ(surfaceAt(scene, {x, 300.0f}), (std::array<uint8_t, 4>{0xff, 0x3b, 0x30, 255}))
            << x;
    // This point lies 30 above the line, well outside the trace radius of 12.
    EXPECT_EQ(surfaceAt(scene, {300.0f, 330.0f})[1], 255) << "beyond the brush radius";
}

TEST_F(FreeDrawingSceneTest, ATapDrawsADotAndCountsOneUse) {
    FreeDrawingScene* scene = start();
    touch({{500.0f, 500.0f}});
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 1u);
    // Five points from the centre is inside the radius of 12, so a dot of the full brush size must
    // cover it.
    EXPECT_EQ(surfaceAt(scene, {505.0f, 500.0f})[1], 0x3b);
}

TEST_F(FreeDrawingSceneTest, APageTurnErasesTheDrawing) {
    FreeDrawingScene* scene = start();
    touch({{500.0f, 500.0f}});
    press(scene, "changeBackground", "next");
    EXPECT_EQ(surfaceAt(scene, {500.0f, 500.0f})[1], 255);
    EXPECT_TRUE(builderOf(scene)->getNodeById("template1")->isVisible());
    EXPECT_FALSE(builderOf(scene)->getNodeById("template0")->isVisible());
    EXPECT_EQ(scene->getFrame().getTemplateChanges(), 2);
}

TEST_F(FreeDrawingSceneTest, AChangeColorItemSelectsItsPaint) {
    FreeDrawingScene* scene = start();
    press(scene, "changeColor", "paintCan4");
    EXPECT_EQ(scene->getFrame().getCurrentColorName(), "paintCan4");
    EXPECT_EQ(scene->getFrame().getColorClicks().at("paintCan4"), 1u);
    // An unknown name must leave the selection as it was.
    press(scene, "changeColor", "notACan");
    EXPECT_EQ(scene->getFrame().getCurrentColorName(), "paintCan4");
}

TEST_F(FreeDrawingSceneTest, ExitSendsTheDrawingCounts) {
    FreeDrawingScene* scene = start();
    touch({{500.0f, 500.0f}, {510.0f, 500.0f}, {520.0f, 500.0f}});
    // Drops what was logged before the exit, so that the sizes and positions below count from the
    // first exit event.
    platform().reset();
    press(scene, "exit", "exit");
    const std::vector<std::string> events = platform().logStartingWith("event ");
    // Two totals, then uses and clicks for each of the 12 paints, then one line for each of the 6
    // templates. The paints come in string order, so paintCan10 follows paintCan1 and stands at
    // index 2 + 2 = 4. The two uses are the move and the lift of the three-point touch.
    ASSERT_EQ(events.size(), 2u + 12u + 12u + 6u);
    EXPECT_EQ(events[0], "event UserBehaviour click DRAWING_template_changes 1");
    EXPECT_EQ(events[2], "event UserBehaviour use DRAWING_paintCan0_used 2");
    EXPECT_EQ(events[4], "event UserBehaviour use DRAWING_paintCan10_used 0") << "key order";
    EXPECT_EQ(events.back(), "event UserBehaviour click DRAWING_template_5_used 0");
}

// --- Fingers --------------------------------------------------------------------------------

class FingersDrawing : public FreeDrawingSceneTest, public ::testing::WithParamInterface<int> {};

TEST_P(FingersDrawing, EveryFingerDrawsItsOwnStrokeAndNothingBetweenThem) {
    FreeDrawingScene* scene = start();
    const int count = GetParam();
    std::vector<std::vector<engine::Vec2>> strokes;
    for (int i = 0; i < count; ++i) {
        // Columns stand 170 apart: five fingers draw at x = 150, 320, 490, 660 and 830. The point
        // halfway, 85 from both neighbours, is far outside the brush, so paint there could only
        // come from joining one finger's point to another's.
        const float x = 150.0f + 170.0f * static_cast<float>(i);
        strokes.push_back({{x, 250.0f}, {x, 300.0f}, {x, 350.0f}, {x, 400.0f}});
    }
    fingers(strokes);
    const std::array<uint8_t, 4> red{0xff, 0x3b, 0x30, 255}, white{255, 255, 255, 255};
    for (int i = 0; i < count; ++i) {
        const float x = 150.0f + 170.0f * static_cast<float>(i);
        for (float y : {255.0f, 325.0f, 395.0f}) EXPECT_EQ(surfaceAt(scene, {x, y}), red) << i;
        if (i + 1 == count) continue;
        for (float y : {250.0f, 325.0f, 400.0f})
            EXPECT_EQ(surfaceAt(scene, {x + 85.0f, y}), white) << "between " << i;
    }
    EXPECT_EQ(surfaceAt(scene, {500.0f, 600.0f}), white);
    // Four points a finger give three segments, so two fingers count 6 uses and five count 15,
    // while undo still sees one step for each finger.
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), static_cast<uint32_t>(3 * count));
    EXPECT_EQ(scene->undoStepCount(), static_cast<size_t>(count)) << "one stroke a finger";
}

INSTANTIATE_TEST_SUITE_P(TwoAndFive, FingersDrawing, ::testing::Values(2, 5),
                         [](const auto& param) { return std::to_string(param.param) + "Fingers"; });

TEST_F(FreeDrawingSceneTest, AFingerRestingOnTheShelfLeavesTheOtherDrawingAndItsLiftDrawsNothing) {
    FreeDrawingScene* scene = start();
    ColouringFrame& frame = scene->getFrame();
    // Taken before any finger is down, so that it shows whether the drawing finger's moves drag
    // the palette along.
    const float canX = frame.getPaintCans()[0]->can->getPositionX();
    down(0, {350.0f, 55.0f});
    ASSERT_TRUE(frame.isTouchOnPalette());
    down(1, {300.0f, 400.0f});
    move(1, {400.0f, 400.0f});
    move(1, {500.0f, 400.0f});
    up(1, {600.0f, 400.0f});
    EXPECT_EQ(frame.getPaintCans()[0]->can->getPositionX(), canX) << "the palette stayed";
    for (float x : {310.0f, 450.0f, 590.0f}) EXPECT_EQ(surfaceAt(scene, {x, 400.0f})[1], 0x3b) << x;
    up(0, {350.0f, 55.0f});
    // If the lift of finger 0 were taken as the end of a stroke, paint would run down x = 350 from
    // the line at y = 400 to the shelf at y = 55. These heights sample that path.
    for (float y : {150.0f, 250.0f, 350.0f})
        EXPECT_EQ(surfaceAt(scene, {350.0f, y})[1], 255) << "no line to the shelf at " << y;
    EXPECT_EQ(scene->undoStepCount(), 1u);
}

// --- The drawing kept -----------------------------------------------------------------------

TEST_F(FreeDrawingSceneTest, BackgroundAndForegroundKeepTheDrawing) {
    FreeDrawingScene* scene = start();
    touch({{200.0f, 300.0f}, {300.0f, 320.0f}, {400.0f, 300.0f}});
    const std::vector<uint8_t> drawn = scene->getRenderTexture()->readPixels();
    backgroundAndBack();
    EXPECT_TRUE(scene->getRenderTexture()->readPixels() == drawn) << "a desktop trip";

    // Where the platform loses the surface, what was read out on the way out comes back.
    backgroundAndBack(true, [scene] { scene->getRenderTexture()->clear(0.0f, 0.0f, 0.0f, 0.0f); });
    // The lambda wiped the surface to transparent, so equal bytes here can only come from a copy
    // kept elsewhere, not from a texture that happened to survive.
    EXPECT_TRUE(scene->getRenderTexture()->readPixels() == drawn) << "a lost surface";
    press(scene, "undo", "undo");
    EXPECT_EQ(surfaceAt(scene, {300.0f, 320.0f})[1], 255) << "undo still works after it";
}

TEST_F(FreeDrawingSceneTest, UndoTakesTenStrokesBackExactlyAndTheEleventhPlaysCant) {
    FreeDrawingScene* scene = start();
    // pages[n] is the surface after n strokes, with the blank page at 0.
    std::vector<std::vector<uint8_t>> pages{scene->getRenderTexture()->readPixels()};
    for (int i = 0; i < 11; ++i) {
        const float y = 160.0f + 45.0f * static_cast<float>(i);
        // Crossing strokes, so an undone one must give back what lay under it.
        touch({{150.0f + 20.0f * static_cast<float>(i), y},
               {500.0f, y + 60.0f},
               {850.0f - 20.0f * static_cast<float>(i), y}});
        pages.push_back(scene->getRenderTexture()->readPixels());
        // Each stroke gets a different paint, so an undo that restored earlier strokes in the
        // current colour would show up in the comparison.
        press(scene, "changeColor", "paintCan" + std::to_string((i + 1) % 12));
    }
    ASSERT_EQ(scene->undoStepCount(), FreeDrawingScene::UNDO_STEPS);
    ::testing::Test::RecordProperty("undo_bytes_for_ten_strokes",
                                    static_cast<int>(scene->undoBytes()));
    // For scale, one copy of the surface at this size takes 1024 * 768 * 4 = 3145728 bytes.
    EXPECT_LT(scene->undoBytes(), 2000u) << "points, not pictures";
    audio().clearCallLog();
    // Eleven strokes were drawn but ten steps are kept, so the undos end at pages[1], not at the
    // blank page. Stopping at 1 also keeps the unsigned counter from wrapping below zero.
    for (size_t back = 10; back >= 1; --back) {
        press(scene, "undo", "undo");
        EXPECT_TRUE(scene->getRenderTexture()->readPixels() == pages[back]) << "back to " << back;
    }
    press(scene, "undo", "undo");
    EXPECT_TRUE(scene->getRenderTexture()->readPixels() == pages[1]) << "the oldest stroke stays";
    EXPECT_EQ(effectsEndingWith("/painting/snd/cant.wav"), 1);
}

TEST_F(FreeDrawingSceneTest, TheSurfaceHasTheFramesPixels) {
    // Set before start(), because the scene must be built at this frame size for its surface to
    // get these pixels.
    const FrameSize size(2732, 2048);
    FreeDrawingScene* scene = start();
    engine::Texture2D* texture = scene->getRenderTexture()->getSprite()->getTexture();
    EXPECT_EQ(texture->getPixelsWide(), 2732);
    EXPECT_EQ(texture->getPixelsHigh(), 2048);
    touch({{200.0f, 300.0f}, {600.0f, 300.0f}});
    const std::vector<uint8_t> px = scene->getRenderTexture()->readPixels();
    // 2048 / 768 is about 2.67 pixels a unit, so (400, 300) lands on column 1066, row 800. The
    // brush radius of 12 units covers 32 pixels, and the check 14 units up is some 37 pixels away,
    // just outside it.
    const float perUnit = 2048.0f / 768.0f;
    auto at = [&](float x, float y) {
        const size_t i =
            (static_cast<size_t>(y * perUnit) * 2732 + static_cast<size_t>(x * perUnit)) * 4;
        return px[i + 1];
    };
    EXPECT_EQ(at(400.0f, 300.0f), 0x3b) << "the stroke lies under the finger";
    EXPECT_EQ(at(400.0f, 300.0f + 14.0f), 255) << "as wide as the brush";
}

}  // namespace
