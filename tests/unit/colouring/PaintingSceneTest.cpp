/*
 * Plays the painting game, where a tap floods an area of a line drawing with the chosen paint, and
 * checks it in three places: the flood fill's pixel buffer, the frame on the screen and the log of
 * sounds and events. The first touch reads the shown page back into the buffer; fills then work
 * there, in slices spread over frames when time runs short, and the canvas shows the result. Tests
 * therefore draw a few frames before the first touch, and let the fill finish before they compare
 * pixels. A replaced clock forces the sliced case. The remaining tests cover the palette, undo,
 * screenshots, leaving and failed starts.
 */
#include "Classes/games/colouring/PaintingScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "Classes/games/GamePrelude.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/UiBuilder.h"
#include "ColouringSceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

namespace {

const std::string LAYOUT = "painting/painting.xml";
const engine::Vec2 BACKGROUND(150.0f, 600.0f);  // the paper around the cat
const engine::Vec2 TUMMY(512.0f, 300.0f);       // a small closed area

class PaintingSceneTest : public ColouringSceneFixture {
protected:
    // The edits change the installed content before the scene is built from it, which is how a
    // test gets a shorter book.
    PaintingScene* start(const std::vector<Edit>& edits = {}) {
        installBundle(edits);
        show(screen::makeScene<PaintingScene>());
        return screenLayer<PaintingScene>();
    }
    /// Frames until the running fill is done (at most 10 s).
    static void finishFill(PaintingScene* scene) {
        // The limit keeps a fill that does not end from hanging the run. The loop then stops
        // without a message, and the checks after it have to catch the failure.
        for (int i = 0; i < 600 && scene->isFilling(); ++i) frames(1);
    }
    /// The buffer pixel under a world point.
    static const uint8_t* pixelAt(PaintingScene* scene, engine::Vec2 world) {
        // Dividing by the scene's scale turns world units into buffer pixels. The result points
        // into the live buffer, so a later fill or undo shows through it; tests that need an
        // earlier state copy the bytes.
        FloodFill& fill = scene->getFill();
        const int x = static_cast<int>(world.x / scene->getScale());
        const int y = static_cast<int>(world.y / scene->getScale());
        return fill.pixels() + (static_cast<size_t>(y) * fill.width() + x) * 4;
    }
    /// A frame's colour at a world point (the frame's alpha aside).
    static std::array<uint8_t, 3> rgb(const std::vector<uint8_t>& frame, engine::Vec2 at) {
        const std::array<uint8_t, 4> p = framePixel(frame, at);
        return {p[0], p[1], p[2]};
    }
    static constexpr std::array<uint8_t, 3> WHITE{255, 255, 255};
    /// The frame's rows between the palette and the top buttons (the wiggling can aside).
    static std::vector<uint8_t> pictureRows(const std::vector<uint8_t>& frame) {
        // A row is 1024 * 4 = 4096 bytes, so this keeps rows 120 to 659, 540 in all. It needs a
        // frame 1024 pixels wide.
        const size_t row = 1024 * 4;
        return std::vector<uint8_t>(frame.begin() + 120 * row, frame.begin() + 660 * row);
    }
    /// A palette tap at the can's place (world coordinates).
    static engine::Vec2 canPlace(PaintingScene* scene, int index) {
        engine::Node* can = scene->getFrame().getPaintCans()[static_cast<size_t>(index)]->can;
        // The position is relative to the can's parent, so the parent converts it. The answer
        // holds only while the palette stands still, so tests let it settle and ask just before
        // they touch.
        return can->getParent()->convertToWorldSpace(can->getPosition());
    }
};

TEST_F(PaintingSceneTest, StartsOnTheFirstTemplateWithTheFirstPaint) {
    PaintingScene* scene = start();
    ASSERT_NE(scene, nullptr);
    ColouringFrame& frame = scene->getFrame();
    UiBuilder* builder = builderOf(scene);
    EXPECT_TRUE(builder->getNodeById("template0")->isVisible());
    EXPECT_FALSE(builder->getNodeById("template1")->isVisible());
    EXPECT_EQ(frame.getTemplateChanges(), 1);
    EXPECT_EQ(effectsEndingWith("/painting/snd/hoja.wav"), 1);
    EXPECT_EQ(effectsEndingWith("/painting/snd/colores.wav"), 1);
    // Selecting the first paint at the start is counted as a click, so this count begins at 1 and
    // not at 0.
    EXPECT_EQ(frame.getColorClicks().at("paintCan0"), 1u);
    EXPECT_EQ(frame.getCurrentColorName(), "paintCan0");
    EXPECT_GT(frame.getPaintCans()[0]->can->getNumberOfRunningActions(), 0u) << "can 0 wiggles";
    // A can's first child is shown on the selected can alone, so exactly one may be visible.
    for (const auto& can : frame.getPaintCans())
        EXPECT_EQ(can->can->getChildren().front()->isVisible(), can->name == "paintCan0");
    EXPECT_EQ(frame.getColors().at("paintCan0"), (engine::Color4B{0xff, 0x3b, 0x30, 255}));
    EXPECT_FALSE(scene->getCanvas()->isVisible());
    EXPECT_EQ(scene->getStep(), 1);
}

TEST_F(PaintingSceneTest, PaletteGeometryFollowsTheLayout) {
    PaintingScene* scene = start();
    ASSERT_EQ(engine::SceneManager::getInstance().getVisibleSize().width, 1024.0f);
    ColouringFrame& frame = scene->getFrame();
    EXPECT_FLOAT_EQ(frame.getSnapX(), -462.0f);  // room 900, 9 slots, spacing 100
    auto* item =
        dynamic_cast<RingHorizontalDragListItem*>(frame.getDragList()->getItems()[0].get());
    ASSERT_NE(item, nullptr);
    // Half of a ring 1200 points long, which is twelve slots at the spacing of 100.
    EXPECT_FLOAT_EQ(item->getHalfRange(), 600.0f);
    EXPECT_LT(frame.getPaletteVelocity(), -900.0f) << "the palette spins in";
}

TEST_F(PaintingSceneTest, ThePaletteSpringAndDampingGiveTheWorkedNumbers) {
    PaintingScene* scene = start();
    ColouringFrame& frame = scene->getFrame();
    frames(900);  // the spin settles
    DragList* list = frame.getDragList();
    const float nearest = list->getNearestItem(frame.getSnapX())->getView()->getPositionX();
    EXPECT_NEAR(nearest, frame.getSnapX(), 0.5f);
    // Subtracting the measured position removes what is left over from settling, up to half a
    // point, so the nearest can stands exactly 6.6 points left of the snap position: 3.4 - 10 =
    // -6.6.
    list->moveItemsBy(frame.getSnapX() + 3.4f - 10.0f - nearest);
    frame.setPaletteVelocity(10.0f);
    // Called directly with a fixed time step, so the result depends on the set velocity and offset
    // alone and not on a frame in between.
    frame.paletteMotion(0.02f);
    EXPECT_NEAR(frame.getPaletteVelocity(), 9.482f, 1e-4f);
}

TEST_F(PaintingSceneTest, CansFadeBeforeThePageTurnButton) {
    PaintingScene* scene = start();
    ColouringFrame& frame = scene->getFrame();
    const float edge = builderOf(scene)->getNodeById("pageTurn")->getPositionX() - 20.0f;
    engine::Node* can = frame.getPaintCans()[0]->can;
    // Puts the can 50 points before the edge, where half its opacity is expected: 255 / 2 = 127.5,
    // cut to 127. updateShadows is then called by hand, as drawing a frame would let the spinning
    // palette move the can away.
    frame.getDragList()->moveItemsBy(edge - 50.0f - can->getPositionX());
    frame.updateShadows();
    EXPECT_EQ(can->getOpacity(), 127);
    EXPECT_EQ(frame.getPaintCans()[0]->shadow->getOpacity(), 127);
}

TEST_F(PaintingSceneTest, APaletteTouchMovingUnderTwentyPointsIsATap) {
    PaintingScene* scene = start();
    ColouringFrame& frame = scene->getFrame();
    frames(900);
    const engine::Vec2 can = canPlace(scene, 3);
    touch({can, can + engine::Vec2(10.0f, 0.0f), can + engine::Vec2(19.9f, 0.0f)});
    // The can nearest the release point, 19.9 points right of can 3.
    const std::string selected = frame.getCurrentColorName();
    EXPECT_NE(selected, "paintCan0");
    EXPECT_EQ(frame.getColorClicks().at(selected), 1u);

    // The first touch may have set the shelf moving, so it settles again and the place of can 5 is
    // read afresh.
    frames(900);
    const engine::Vec2 other = canPlace(scene, 5);
    touch({other, other + engine::Vec2(10.0f, 0.0f), other + engine::Vec2(20.0f, 0.0f)});
    EXPECT_EQ(frame.getCurrentColorName(), selected) << "a move of 20 points only scrolls";
}

TEST_F(PaintingSceneTest, TouchesMapOntoBufferPixels) {
    PaintingScene* scene = start();
    const point p = scene->bufferPoint(engine::Vec2(10.7f, 20.2f));
    EXPECT_EQ(p.x, 10);
    // The fraction is dropped before the flip: 20.2 becomes 20 and gives 748, whereas flipping
    // first would give 747.8 and end at 747. This y counts down from the top, while the rows of
    // pixels() count up from the bottom, with the palette band in the lowest ones.
    EXPECT_EQ(p.y, 768 - 20);
}

TEST_F(PaintingSceneTest, TheFirstTouchReadsThePageBackWithTheControlsAsPaper) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    ASSERT_TRUE(scene->isPictureLoaded());
    FloodFill& fill = scene->getFill();
    // Reads the fourth byte of a buffer pixel, which holds a mark for the fill here; under the
    // controls it is expected to be 254.
    auto mark = [&](int x, int y) { return fill.pixels()[(size_t(y) * fill.width() + x) * 4 + 3]; };
    for (int x = 0; x < 1024; x += 7) {
        for (int y = 0; y < 110; y += 5)
            ASSERT_EQ(mark(x, y), 254) << "palette band " << x << "," << y;
    }
    // High rows are the top of the screen. The loop samples a box 120 wide and 100 high in the
    // left corner, and 1023 - x mirrors it into the right one, so x = 0 checks column 1023 as
    // well.
    for (int y = 668; y < 768; y += 3)
        for (int x = 0; x < 120; x += 3) {
            ASSERT_EQ(mark(x, y), 254) << "exit box";
            ASSERT_EQ(mark(1023 - x, y), 254) << "camera box";
        }
}

TEST_F(PaintingSceneTest, TappingAnAreaFloodsItWithThePaint) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    const uint8_t* p = pixelAt(scene, TUMMY);
    EXPECT_EQ(p[0], 0xff);
    EXPECT_EQ(p[1], 0x3b);
    EXPECT_EQ(p[2], 0x30);
    EXPECT_NE(pixelAt(scene, BACKGROUND)[1], 0x3b) << "the line kept the paint in";
    // The canvas starts hidden, so this shows that the fill brought it up.
    EXPECT_TRUE(scene->getCanvas()->isVisible());
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 1u);
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 0) << "one slice, one upload";
}

TEST_F(PaintingSceneTest, APaintedAreaMeetsItsLineWithNoPaleRim) {
    // The tummy's line is drawn smooth: its soft edge over the paint must be the paint under
    // the line's own shade, never the grey it had over the paper.
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    frames(2);
    const std::vector<uint8_t> frame = lastFrame();
    auto at = [&](float x, float y) { return rgb(frame, engine::Vec2(x, y)); };
    // Grey means channels less than 40 apart with a sum between 270 and 750. A pixel of 200, 200,
    // 200 (sum 600) is a pale rim and fails; the black line (sum 0) and white paper (765) pass,
    // and so does darkened paint such as 128, 30, 24, whose channels lie 104 apart.
    auto grey = [](const std::array<uint8_t, 3>& c) {
        const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
        return high - low < 40 && c[0] + c[1] + c[2] > 3 * 90 && c[0] + c[1] + c[2] < 3 * 250;
    };
    const std::array<uint8_t, 3> paint{0xff, 0x3b, 0x30};
    int edge = 0;
    for (float y = TUMMY.y - 90.0f; y <= TUMMY.y + 90.0f; y += 1.0f)
        for (float x = TUMMY.x - 110.0f; x <= TUMMY.x + 110.0f; x += 1.0f) {
            // Only exact paint pixels are starting points; all eight neighbours of each are then
            // looked at, so gaps on the diagonal count too.
            if (at(x, y) != paint) continue;
            for (const auto& [dx, dy] :
                 {std::pair{-1.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, -1.0f},
                  std::pair{0.0f, 1.0f}, std::pair{-1.0f, -1.0f}, std::pair{1.0f, 1.0f},
                  std::pair{-1.0f, 1.0f}, std::pair{1.0f, -1.0f}}) {
                const std::array<uint8_t, 3> beside = at(x + dx, y + dy);
                if (beside == paint) continue;
                ++edge;
                ASSERT_FALSE(grey(beside))
                    << "a pale pixel at " << x + dx << "," << y + dy << " beside the paint";
            }
        }
    // Guards against passing with nothing checked. It counts pairs of a paint pixel and a
    // differing neighbour, so one pixel can add several.
    EXPECT_GT(edge, 100) << "the tummy's whole edge was looked at";
}

TEST_F(PaintingSceneTest, AFillOverAQuarterOfThePagePlaysTheLargeAreaSoundOnceInOneSlice) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 0) << "a small area";
    touch({BACKGROUND});
    // The scene may still report a fill after its last pixel is done, so only a fill with work
    // left in its queue counts as unfinished. A quarter of a 1024 by 768 page is 196608 pixels.
    EXPECT_FALSE(scene->isFilling() && !scene->getFill().queueEmpty()) << "done in one slice";
    finishFill(scene);
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 1);
}

TEST_F(PaintingSceneTest, ASlicedFillOverAQuarterOfThePagePlaysTheLargeAreaSoundOnce) {
    PaintingScene* scene = start();
    frames(2);
    // Each reading of this clock is 30 later than the one before, so the fill uses up its time
    // after a few readings and has to go on in later frames, whatever the speed of the machine.
    int64_t clock = 0;
    scene->getFill().setClock([&clock] { return clock += 30; });  // slices of a few hundred pixels
    touch({BACKGROUND});
    ASSERT_TRUE(scene->isFilling());
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 0) << "still small";
    finishFill(scene);
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 1);
    // Further frames after the end show that the sound is not repeated once the fill is over.
    for (int i = 0; i < 30; ++i) frames(1);
    EXPECT_EQ(effectsEndingWith("/painting/snd/relleno_fondo.wav"), 1);
}

TEST_F(PaintingSceneTest, TemplatesCycleBothWaysAndNotWhileFilling) {
    PaintingScene* scene = start(smallBook(LAYOUT));
    ColouringFrame& frame = scene->getFrame();
    ASSERT_EQ(frame.getTemplateCount(), 3);
    // The small book has pages 0 to 2, so going back from 0 wraps to 2 and going forward wraps to
    // 0. With the opening page that makes three changes.
    press(scene, "changeBackground", "prev");
    EXPECT_EQ(frame.getCurrentTemplate(), 2);
    press(scene, "changeBackground", "next");
    EXPECT_EQ(frame.getCurrentTemplate(), 0);
    EXPECT_EQ(frame.getTemplateChanges(), 3);

    frames(2);
    int64_t clock = 0;
    scene->getFill().setClock([&clock] { return clock += 30; });
    touch({BACKGROUND});
    ASSERT_TRUE(scene->isFilling());
    // The turns above played the page sound already; clearing the log lets the check below see
    // only the refused turn.
    audio().clearCallLog();
    press(scene, "changeBackground", "next");
    EXPECT_EQ(frame.getCurrentTemplate(), 0);
    EXPECT_EQ(frame.getTemplateChanges(), 3);
    EXPECT_EQ(effectsEndingWith("/painting/snd/hoja.wav"), 0);
}

TEST_F(PaintingSceneTest, ExitSendsTheCountsInOrder) {
    PaintingScene* scene = start(smallBook(LAYOUT));
    platform().reset();
    press(scene, "exit", "exit");
    // The small book has two paints and three templates, so the list is two totals, two uses, two
    // clicks and three templates. The single click is the first paint's selection at the start.
    const std::vector<std::string> expected{
        "event UserBehaviour click PAINTING_template_changes 1",
        "event UserBehaviour click PAINTING_screenshots_taken 0",
        "event UserBehaviour use PAINTING_paintCan0_used 0",
        "event UserBehaviour use PAINTING_paintCan1_used 0",
        "event UserBehaviour click PAINTING_paintCan0_clicked 1",
        "event UserBehaviour click PAINTING_paintCan1_clicked 0",
        "event UserBehaviour click PAINTING_template_0_used 0",
        "event UserBehaviour click PAINTING_template_1_used 0",
        "event UserBehaviour click PAINTING_template_2_used 0"};
    EXPECT_EQ(platform().logStartingWith("event "), expected);
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

TEST_F(PaintingSceneTest, TheBackKeyLeavesWithoutTracking) {
    start();
    platform().reset();
    backKey();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    // Unlike the exit button, the back key must send none of the counts.
    EXPECT_TRUE(platform().logStartingWith("event ").empty());
}

TEST_F(PaintingSceneTest, TheScreenshotSequenceHidesTheButtonsForTheCapture) {
    PaintingScene* scene = start();
    UiBuilder* builder = builderOf(scene);
    press(scene, "screenshot", "screenshot");
    EXPECT_EQ(scene->getFrame().getScreenshotState(), 1);
    // The first frame after the press hides the controls, the next two keep them hidden while the
    // picture is taken, and the fourth brings them back. The saved picture test relies on the same
    // four frames.
    frames(1);
    EXPECT_FALSE(builder->getNodeById("exit")->isVisible());
    EXPECT_FALSE(builder->getNodeById("next")->isVisible());
    EXPECT_FALSE(builder->getNodeById("cans")->isVisible());
    frames(2);
    EXPECT_FALSE(builder->getNodeById("exit")->isVisible()) << "the capture's frame";
    frames(1);
    EXPECT_TRUE(builder->getNodeById("exit")->isVisible());
    EXPECT_TRUE(builder->getNodeById("undo")->isVisible());
    EXPECT_TRUE(builder->getNodeById("cans")->isVisible());
    EXPECT_EQ(scene->getFrame().getScreenshotState(), 0);
    EXPECT_EQ(scene->getFrame().getTemplateScreenshots().at(0), 1u);
    EXPECT_EQ(scene->getFrame().getScreenshotCount(), 1);
}

struct Screen {
    int width, height;
    const char* name;
};
// GoogleTest finds this printer through the namespace of Screen, so it has to stay beside the
// struct. Without it a failing case would show the parameter as raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.width << "x" << screen.height;
}

class PaintingOnEveryScreen : public PaintingSceneTest,
                              public ::testing::WithParamInterface<Screen> {};

TEST_P(PaintingOnEveryScreen, TheSelectedCanRestsFullyOnScreenAfterTheSpin) {
    const FrameSize size(GetParam().width, GetParam().height);
    PaintingScene* scene = start();
    frames(480);
    // Asked for and not assumed to be 1024, because the test runs at three aspect ratios.
    const float visibleWidth = engine::SceneManager::getInstance().getVisibleSize().width;
    engine::Node* can = scene->getFrame().getPaintCans()[0]->can;
    // The can's own box, upright (its wiggle tilts it by a few degrees).
    const float centre = can->getParent()->convertToWorldSpace(can->getPosition()).x;
    const float half = can->getContentSize().width * can->getScaleX() / 2.0f;
    EXPECT_GE(centre - half, 0.0f);
    EXPECT_LE(centre + half, visibleWidth);
    // Full opacity shows that the resting can is clear of the zone where cans fade before the page
    // turn button.
    EXPECT_EQ(can->getOpacity(), 255);
}

// The ratios are spelled out because GoogleTest accepts only letters, digits and underscores in
// the names of parameterised cases.
INSTANTIATE_TEST_SUITE_P(AspectRatios, PaintingOnEveryScreen,
                         ::testing::Values(Screen{1024, 768, "FourByThree"},
                                           Screen{1280, 800, "SixteenByTen"},
                                           Screen{2340, 1080, "NineteenAndAHalfByNine"}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- Fingers --------------------------------------------------------------------------------

TEST_F(PaintingSceneTest,
       AFingerRestingOnTheShelfLeavesATapOnTheCatToFillAndLiftingItFillsNothing) {
    PaintingScene* scene = start();
    frames(900);  // the palette settles
    const std::array<uint8_t, 4> paper = {255, 255, 255, 255};
    const engine::Vec2 can = canPlace(scene, 2);
    down(0, can);
    ASSERT_TRUE(scene->getFrame().isTouchOnPalette());
    down(1, TUMMY);
    up(1, TUMMY);
    finishFill(scene);
    const uint8_t* tummy = pixelAt(scene, TUMMY);
    EXPECT_EQ((std::array<uint8_t, 3>{tummy[0], tummy[1], tummy[2]}),
              (std::array<uint8_t, 3>{0xff, 0x3b, 0x30}));
    up(0, can);
    // Had the lift started a fill, this would let it run to its end, so the background check below
    // could not miss it.
    finishFill(scene);
    const uint8_t* background = pixelAt(scene, BACKGROUND);
    EXPECT_EQ((std::array<uint8_t, 3>{background[0], background[1], background[2]}),
              (std::array<uint8_t, 3>{paper[0], paper[1], paper[2]}))
        << "the shelf finger flooded the page";
    // The fill ran while paintCan0 was still selected; can 2 is chosen only when the resting
    // finger lifts.
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 1u);
    EXPECT_EQ(scene->getFrame().getCurrentColorName(), "paintCan2") << "the can it rested on";
}

class ControlsSeedNothing : public PaintingSceneTest,
                            public ::testing::WithParamInterface<engine::Vec2> {};

TEST_P(ControlsSeedNothing, ATapOnTheControlsStartsNoFill) {
    PaintingScene* scene = start();
    frames(2);
    touch({GetParam()});
    finishFill(scene);
    // The touch still reads the page back. It is the marks under the controls that keep it from
    // seeding a fill.
    EXPECT_TRUE(scene->isPictureLoaded());
    EXPECT_EQ(scene->getFill().queuedCount(), 0u);
    EXPECT_EQ(pixelAt(scene, BACKGROUND)[1], 255) << "the background stays paper";
    EXPECT_EQ(scene->getFrame().getColorUses().at("paintCan0"), 0u);
}

INSTANTIATE_TEST_SUITE_P(ShelfStripAndCorners, ControlsSeedNothing,
                         ::testing::Values(engine::Vec2(300.0f, 104.0f),  // above the cans
                                           engine::Vec2(700.0f, 108.0f),
                                           engine::Vec2(4.0f, 672.0f),      // exit's box
                                           engine::Vec2(1020.0f, 672.0f)),  // camera's box
                         [](const auto& param) { return "point" + std::to_string(param.index); });

TEST_F(PaintingSceneTest, ASecondTapDuringASlicedFillLeavesBothAreasFullyPainted) {
    // The reference: both areas filled one after the other, each in one go.
    PaintingScene* scene = start();
    frames(2);
    touch({BACKGROUND});
    finishFill(scene);
    touch({TUMMY});
    finishFill(scene);
    // A copy, since the undos and the second run write to the same buffer.
    const std::vector<uint8_t> whole(scene->getFill().pixels(),
                                     scene->getFill().pixels() + scene->getFill().pixelsSize());
    // Two undos take both fills back, so the sliced run starts from the same page as the
    // reference. Both runs use the same paint, so the buffers must match byte for byte.
    press(scene, "undo", "undo");
    press(scene, "undo", "undo");

    int64_t clock = 0;
    scene->getFill().setClock([&clock] { return clock += 30; });  // a slow machine
    touch({BACKGROUND});
    ASSERT_TRUE(scene->isFilling());
    ASSERT_FALSE(scene->getFill().queueEmpty());
    touch({TUMMY});
    finishFill(scene);
    const std::vector<uint8_t> sliced(scene->getFill().pixels(),
                                      scene->getFill().pixels() + scene->getFill().pixelsSize());
    EXPECT_TRUE(sliced == whole) << "an area was left half painted";
}

TEST_F(PaintingSceneTest, ASlicedFillLeavesTheAreasPaintedBeforeIt) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    int64_t clock = 0;
    scene->getFill().setClock([&clock] { return clock += 30; });
    touch({BACKGROUND});
    ASSERT_FALSE(scene->getFill().queueEmpty());
    finishFill(scene);
    frames(2);
    EXPECT_EQ(pixelAt(scene, TUMMY)[1], 0x3b);
    EXPECT_EQ(pixelAt(scene, BACKGROUND)[1], 0x3b);
    // The checks above read the buffer; this one reads the screen, so it also fails if the slices
    // shown on the canvas cover the older area.
    EXPECT_EQ(framePixel(lastFrame(), TUMMY)[1], 0x3b);
}

// --- The page kept --------------------------------------------------------------------------

TEST_F(PaintingSceneTest, BackgroundAndForegroundKeepThePaintedPage) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    frames(2);
    const std::vector<uint8_t> before = pictureRows(lastFrame());
    ASSERT_EQ(framePixel(lastFrame(), TUMMY)[1], 0x3b);
    backgroundAndBack();
    EXPECT_TRUE(pictureRows(lastFrame()) == before);
    backgroundAndBack(true);  // a surface made again: the canvas goes up again from the buffer
    EXPECT_TRUE(pictureRows(lastFrame()) == before);
}

TEST_F(PaintingSceneTest, UndoTakesTenFillsBackExactlyAndTheEleventhPlaysCant) {
    PaintingScene* scene = start();
    frames(2);
    touch({BACKGROUND});  // the read-back; a first fill
    finishFill(scene);
    FloodFill& fill = scene->getFill();
    // pages[0] is the page after the first fill and pages[i] the page after i more. That makes
    // eleven fills against ten undo steps, so the first one can no longer be undone.
    std::vector<std::vector<uint8_t>> pages{
        std::vector<uint8_t>(fill.pixels(), fill.pixels() + fill.pixelsSize())};
    // Ten more fills, the paint changing each time (the background and the tummy in turn).
    for (int i = 1; i <= 10; ++i) {
        // Called directly and not by tapping the shelf, so the palette's motion plays no part in
        // which paint is used.
        scene->getFrame().changeColorCallback("paintCan" + std::to_string(i));
        touch({i % 2 ? TUMMY : BACKGROUND});
        finishFill(scene);
        pages.emplace_back(fill.pixels(), fill.pixels() + fill.pixelsSize());
    }
    ASSERT_EQ(fill.undoStepCount(), FloodFill::UNDO_STEPS);
    ::testing::Test::RecordProperty("undo_bytes_for_ten_fills", static_cast<int>(fill.undoBytes()));
    // For a 1024 by 768 buffer this limit is 3145728 / 8 = 393216 bytes for all ten steps
    // together.
    EXPECT_LT(fill.undoBytes(), fill.pixelsSize() / 8) << "steps keep runs, not frames";
    audio().clearCallLog();
    for (int i = 9; i >= 0; --i) {
        press(scene, "undo", "undo");
        EXPECT_TRUE(std::vector<uint8_t>(fill.pixels(), fill.pixels() + fill.pixelsSize()) ==
                    pages[static_cast<size_t>(i)])
            << "after undoing back to fill " << i;
    }
    EXPECT_EQ(effectsEndingWith("/painting/snd/cant.wav"), 0);
    press(scene, "undo", "undo");
    EXPECT_TRUE(std::vector<uint8_t>(fill.pixels(), fill.pixels() + fill.pixelsSize()) == pages[0])
        << "past the first step nothing changes";
    EXPECT_EQ(effectsEndingWith("/painting/snd/cant.wav"), 1);
    frames(2);
    const std::vector<uint8_t> shown = lastFrame();
    EXPECT_EQ(framePixel(shown, BACKGROUND)[1], 0x3b) << "the canvas shows the first fill";
    EXPECT_EQ(framePixel(shown, TUMMY)[1], 255) << "and no later one";
}

TEST_F(PaintingSceneTest, UndoFinishesARunningFillAndTakesItBack) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    FloodFill& fill = scene->getFill();
    const std::vector<uint8_t> before(fill.pixels(), fill.pixels() + fill.pixelsSize());
    int64_t clock = 0;
    fill.setClock([&clock] { return clock += 30; });
    touch({BACKGROUND});
    ASSERT_FALSE(fill.queueEmpty());
    // One press has to do both: complete the half-done fill, then remove all of it, so that no
    // painted remainder stays behind.
    press(scene, "undo", "undo");
    EXPECT_FALSE(scene->isFilling());
    EXPECT_TRUE(std::vector<uint8_t>(fill.pixels(), fill.pixels() + fill.pixelsSize()) == before);
}

TEST_F(PaintingSceneTest, TheSavedPictureHoldsThePictureOnly) {
    PaintingScene* scene = start();
    frames(2);
    touch({TUMMY});
    finishFill(scene);
    UiBuilder* builder = builderOf(scene);
    std::vector<engine::Vec2> controls;
    // A point on each control's coloured body (below its white symbol).
    for (const char* id : {"exit", "screenshot", "undo", "prev", "next", "paintCan0"}) {
        engine::Node* node = builder->getNodeById(id);
        const engine::Rect box = node->getBoundingBox();
        // A fifth of the way up the box, in the middle of its width. The bounding box is in the
        // parent's coordinates, so the parent converts the point.
        controls.push_back(node->getParent()->convertToWorldSpace(
            box.origin + engine::Vec2(box.size.width * 0.5f, box.size.height * 0.2f)));
    }
    frames(1);
    const std::vector<uint8_t> shown = lastFrame();
    // Shows first that each point really lies on a drawn control; otherwise finding white there in
    // the saved picture would prove nothing.
    for (const engine::Vec2& at : controls)
        ASSERT_NE(rgb(shown, at), WHITE) << "a control is drawn at " << at.x << "," << at.y;
    press(scene, "screenshot", "screenshot");
    frames(4);
    ASSERT_EQ(platform().captureCount(), 1);
    const std::vector<uint8_t> saved = platform().lastCapture();
    for (const engine::Vec2& at : controls)
        EXPECT_EQ(rgb(saved, at), WHITE)
            << "a control in the saved picture at " << at.x << "," << at.y;
    EXPECT_EQ(framePixel(saved, TUMMY)[1], 0x3b) << "the painting is in it";
    EXPECT_TRUE(builder->getNodeById("exit")->isVisible());
    EXPECT_NE(rgb(lastFrame(), controls[0]), WHITE) << "the buttons are back after the capture";
}

TEST_F(PaintingSceneTest, MissingContentIsNamedAndTheSelectorStays) {
    // Renames one id the scene needs, so the layout can still be read but a required node is not
    // found.
    installBundle({{LAYOUT, "id=\"pageTurn\"", "id=\"turn\""}});
    try {
        screen::makeScene<PaintingScene>();
        // FAIL returns from the test and throws nothing by default, so the handler below sees only
        // the scene's own exception.
        FAIL() << "a layout without pageTurn built a screen";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("pageTurn"), std::string::npos) << e.what();
    }
    show(screen::makeScene<ParkSelectorScene>());
    // The same broken layout opened through openGame must not let the exception out; the selector
    // stays the current scene.
    GamePrelude::openGame<PaintingScene>();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

// installBundle is not called here, so the game has no content to open with.
TEST_F(PaintingSceneTest, WithoutTheBundleTheSelectorStays) {
    show(screen::makeScene<ParkSelectorScene>());
    GamePrelude::openGame<PaintingScene>();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

}  // namespace
