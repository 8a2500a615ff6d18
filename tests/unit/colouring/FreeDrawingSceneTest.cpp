/*
 * Drives the free drawing screen through simulated touches and item presses, then checks the
 * pixels on its surface and the counts kept by its frame. Each test calls start(), which installs
 * the bundle and shows the scene, and acts on the scene pointer it returns. Painted and blank
 * spots are told apart by colour: the first paint is ff 3b 30, the blank surface white, so the
 * green byte alone can decide.
 */
#include "Classes/games/colouring/FreeDrawingScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Classes/scenes/Screen.h"
#include "Classes/ui/UiBuilder.h"
#include "ColouringSceneFixture.h"
#include "engine/render/RenderTexture.h"

namespace {

class FreeDrawingSceneTest : public ColouringSceneFixture {
protected:
    // The bundle goes in before the scene is built, because the scene takes its layout from it.
    FreeDrawingScene* start() {
        installBundle();
        show(screen::makeScene<FreeDrawingScene>());
        return screenLayer<FreeDrawingScene>();
    }
    /// The surface's pixel under a world point (the surface covers the screen).
    static std::array<uint8_t, 4> surfaceAt(FreeDrawingScene* scene, engine::Vec2 world) {
        const std::vector<uint8_t> px = scene->getRenderTexture()->readPixels();
        // Four bytes per pixel, rows 1024 wide, with row 0 at world y 0. World (300, 400) gives
        // (400 * 1024 + 300) * 4 = 1639600.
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
    EXPECT_EQ(frame.getTemplateChanges(), 1);
    EXPECT_EQ(frame.getCurrentColorName(), "paintCan0");
    EXPECT_LT(std::abs(frame.getPaletteVelocity()), 1.0f) << "no spin at start";
    EXPECT_FLOAT_EQ(scene->getTraceRadius(), 12.0f);
    EXPECT_EQ(scene->getRenderTexture()->getContentSize().width, 1024.0f);
    EXPECT_EQ(surfaceAt(scene, {300.0f, 400.0f}), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(FreeDrawingSceneTest, ThreeMovesAndALiftDrawFourSegments) {
    FreeDrawingScene* scene = start();
    // The first point is the touch down and the last the lift, so five points make four segments.
    // The probes lie between touch points, where paint shows only if the segments are joined.
    touch(
        {{200.0f, 300.0f}, {250.0f, 300.0f}, {300.0f, 300.0f}, {350.0f, 300.0f}, {400.0f, 300.0f}});
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 4u);
    for (float x : {210.0f, 290.0f, 390.0f})
        EXPECT_EQ(surfaceAt(scene, {x, 300.0f}), (std::array<uint8_t, 4>{0xff, 0x3b, 0x30, 255}))
            << x;
    EXPECT_EQ(surfaceAt(scene, {300.0f, 330.0f})[1], 255) << "beyond the brush radius";
}

TEST_F(FreeDrawingSceneTest, ATapDrawsADotAndCountsOneUse) {
    FreeDrawingScene* scene = start();
    // A tap has no length, yet must paint: the probe 5 points to the right lies inside the radius
    // of 12.
    touch({{500.0f, 500.0f}});
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 1u);
    EXPECT_EQ(surfaceAt(scene, {505.0f, 500.0f})[1], 0x3b);
}

TEST_F(FreeDrawingSceneTest, APageTurnErasesTheDrawing) {
    FreeDrawingScene* scene = start();
    touch({{500.0f, 500.0f}});
    press(scene, "changeBackground", "next");
    EXPECT_EQ(surfaceAt(scene, {500.0f, 500.0f})[1], 255);
    EXPECT_TRUE(builderOf(scene)->getNodeById("template1")->isVisible());
    EXPECT_FALSE(builderOf(scene)->getNodeById("template0")->isVisible());
    // The start counted as the first change, so one turn makes two.
    EXPECT_EQ(scene->getFrame().getTemplateChanges(), 2);
}

TEST_F(FreeDrawingSceneTest, AChangeColorItemSelectsItsPaint) {
    FreeDrawingScene* scene = start();
    press(scene, "changeColor", "paintCan4");
    EXPECT_EQ(scene->getFrame().getCurrentColorName(), "paintCan4");
    EXPECT_EQ(scene->getFrame().getColorClicks().at("paintCan4"), 1u);
    // An unknown name leaves the current paint selected.
    press(scene, "changeColor", "notACan");
    EXPECT_EQ(scene->getFrame().getCurrentColorName(), "paintCan4");
}

TEST_F(FreeDrawingSceneTest, ExitSendsTheDrawingCounts) {
    FreeDrawingScene* scene = start();
    touch({{500.0f, 500.0f}, {510.0f, 500.0f}, {520.0f, 500.0f}});
    platform().reset();
    press(scene, "exit", "exit");
    const std::vector<std::string> events = platform().logStartingWith("event ");
    // Two totals, then uses and clicks for 12 cans each, then six templates: 32 events. Names sort
    // as text, so paintCan10 follows paintCan1 and lands at index 4.
    ASSERT_EQ(events.size(), 2u + 12u + 12u + 6u);
    EXPECT_EQ(events[0], "event UserBehaviour click DRAWING_template_changes 1");
    EXPECT_EQ(events[2], "event UserBehaviour use DRAWING_paintCan0_used 2");
    EXPECT_EQ(events[4], "event UserBehaviour use DRAWING_paintCan10_used 0") << "key order";
    EXPECT_EQ(events.back(), "event UserBehaviour click DRAWING_template_5_used 0");
}

}  // namespace
