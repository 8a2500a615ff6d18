// The draw node, render textures and texture sampling.
#include "RenderFixture.h"
#include "engine/render/DrawNode.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

using namespace engine;
using namespace trel_test;

namespace {

// The draw node takes float colours while pixels are compared as bytes; this is the float form of
// GREEN.
constexpr Color4F GREEN_F{0, 1, 0, 1};

// A fixture class of its own gives these tests a suite name that the TREL_RENDER_BACKENDS line at
// the end can refer to.
class DrawNodeDrawing : public RenderFixture {};

TEST_P(DrawNodeDrawing, SegmentCoversEveryPointWithinItsRadiusWithRoundEnds) {
    DrawNode* d = DrawNode::create();
    d->drawSegment({40, 60}, {120, 60}, 10.f, GREEN_F);
    scene->addChild(d);
    frame();
    struct Probe {
        int x, y;
        bool covered;
    };
    // The segment runs from x = 40 to 120 at y = 60 with radius 10. (125, 65) lies 7.1 from the
    // right end and is covered; (128, 68) lies 11.3 away and is not, though it is only 8 off in
    // each direction.
    const Probe probes[] = {
        {80, 60, true},   {80, 68, true},   {80, 72, false},  {80, 48, false},
        {127, 60, true},  {33, 60, true},   {132, 60, false}, {27, 60, false},
        {125, 65, true},  {35, 55, true},   // inside the round caps
        {128, 68, false}, {32, 52, false},  // where a square end would reach
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixel(p.x, p.y), p.covered ? GREEN : BLACK)) << p.x << "," << p.y;
}

// A segment of no length has no direction to build a body from, so only the round shape is left: 6
// pixels from the centre is inside radius 8, 10 is outside.
TEST_P(DrawNodeDrawing, SegmentWithEqualEndsIsADotAndClearForgetsEverything) {
    DrawNode* d = DrawNode::create();
    d->drawSegment({50, 50}, {50, 50}, 8.f, GREEN_F);
    d->drawDot({110, 70}, 6.f, {1, 0, 0, 1});
    scene->addChild(d);
    frame();
    EXPECT_TRUE(near(pixel(50, 50), GREEN));
    EXPECT_TRUE(near(pixel(50 + 6, 50), GREEN));
    EXPECT_TRUE(near(pixel(50 + 10, 50), BLACK));
    EXPECT_TRUE(near(pixel(110, 70), RED));
    EXPECT_TRUE(near(pixel(110, 78), BLACK));
    // The node stays in the scene, so the next frame shows that its stored shapes are gone.
    d->clear();
    frame();
    EXPECT_TRUE(near(pixel(50, 50), BLACK));
    EXPECT_TRUE(near(pixel(110, 70), BLACK));
}

TEST_P(DrawNodeDrawing, TranslucentColourAndNodeOpacityBlendOnce) {
    DrawNode* d = DrawNode::create();
    // A long translucent segment: its body and caps must not overlap (no darker seams).
    d->drawSegment({20, 60}, {140, 60}, 12.f, {1, 0, 0, 0.5f});
    scene->addChild(d);
    renderer->setClearColor({0, 0, 1, 1});
    frame();
    // The points lie around both ends, where body and cap meet. Half red over blue gives 128 and
    // 127 when blended once; a second blend would push red to about 191.
    for (int x : {22, 30, 80, 139, 140, 145})
        EXPECT_TRUE(near(pixel(x, 60), {128, 0, 127, 255}, 4)) << x;
    d->setOpacity(128);
    frame();
    // Node opacity multiplies the colour's alpha: 0.5 · 128 / 255 is about 0.25, so red is 64 and
    // blue 191.
    EXPECT_TRUE(near(pixel(80, 60), {64, 0, 191, 255}, 4));
}

class RenderTextureDrawing : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to leave too
        // before it creates a texture.
        if (IsSkipped()) return;
        rt = RenderTexture::create(W, H);
        ASSERT_NE(rt, nullptr);
        rt->setPosition(W / 2.f, H / 2.f);  // covers the frame
        brush = DrawNode::create();
        rt->addChild(brush);
        scene->addChild(rt);
    }

    /// One stamp of the brush, the way the free drawing screen draws a stroke.
    void stamp(Vec2 at, Color4F colour) {
        // Without this the brush would still hold its earlier dots and draw them again with each
        // stamp.
        brush->clear();
        rt->begin();
        brush->drawDot(at, 6.f, colour);
        // The brush is drawn only by this explicit visit, and it must fall between begin and end
        // to land in the texture.
        rt->visitNode(brush);
        rt->end();
    }

    RenderTexture* rt = nullptr;
    DrawNode* brush = nullptr;
};

TEST_P(RenderTextureDrawing, KeepsItsContentBetweenFramesUntilCleared) {
    frame();
    EXPECT_TRUE(near(pixel(40, 40), BLACK)) << "starts transparent";
    stamp({40, 40}, GREEN_F);
    // Two frames without a stamp in between: showing the texture must not use up its content.
    frame();
    frame();
    stamp({120, 90}, {1, 0, 0, 1});  // the first stamp stays
    frame();
    EXPECT_TRUE(near(pixel(40, 40), GREEN));
    EXPECT_TRUE(near(pixel(120, 90), RED));
    EXPECT_TRUE(near(pixel(80, 60), BLACK));

    rt->clear(1, 1, 1, 1);
    frame();
    EXPECT_TRUE(near(pixel(40, 40), WHITE));
    EXPECT_TRUE(near(pixel(120, 90), WHITE));

    // Nothing is drawn between the two calls, so clearing alone must replace the white with blue.
    rt->beginWithClear(0, 0, 1, 1);
    rt->end();
    frame();
    EXPECT_TRUE(near(pixel(40, 40), BLUE));
}

TEST_P(RenderTextureDrawing, ItsOpacityFadesThePicture) {
    rt->clear(1, 1, 1, 1);
    rt->setOpacity(128);
    frame();
    EXPECT_TRUE(near(pixel(80, 60), {128, 128, 128, 255}, 4));
}

TEST_P(RenderTextureDrawing, ItsChildrenAreNotDrawnOnScreen) {
    brush->drawDot({40, 40}, 6.f, GREEN_F);
    frame();
    EXPECT_TRUE(near(pixel(40, 40), BLACK));
}

TEST_P(RenderTextureDrawing, DrawingDuringAFrameGoesIntoTheTexture) {
    // A render command draws into the texture after the frame's drawing.
    renderer->addCommand(1.f, [this] { stamp({30, 30}, GREEN_F); });
    frame();
    // The first frame has already shown the texture when the command fills it, so the dot appears
    // one frame later.
    frame();
    EXPECT_TRUE(near(pixel(30, 30), GREEN));
}

TEST_P(RenderTextureDrawing, ReadBackGivesItsRowsBottomFirst) {
    rt->clear(0, 0, 0, 1);
    stamp({40, 10}, GREEN_F);
    const std::vector<uint8_t> px = rt->readPixels();
    ASSERT_EQ(px.size(), size_t(W) * H * 4);
    // Reads the green byte of pixel (x, y), counting rows from the bottom.
    auto at = [&](int x, int y) { return px[(size_t(y) * W + x) * 4 + 1]; };
    EXPECT_GT(at(40, 10), 250);
    // Row 109 is where the dot would be if the rows came top first.
    EXPECT_LT(at(40, H - 1 - 10), 5);
}

TEST_P(RenderTextureDrawing, PlacedByItsCentreAndScaledLikeASprite) {
    stamp({10, 10}, GREEN_F);  // near its lower-left corner
    // The halved picture has its corner at (40, 30), so the dot stamped at (10, 10) shows at (45,
    // 35).
    rt->setScale(0.5f);        // 80 × 60 around the frame's centre
    frame();
    EXPECT_EQ(rt->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(near(pixel(40 + 5, 30 + 5), GREEN));
    EXPECT_TRUE(near(pixel(10, 10), BLACK));
}

class TextureSampling : public RenderFixture {};

TEST_P(TextureSampling, NearestKeepsHardEdgesAndLinearBlends) {
    Sprite* s = Sprite::create(writePicture("two_pixels.png", 2, 1, [](int x, int) {
        return x == 0 ? RED : BLUE;
    }));
    s->setPosition(80, 60);
    // The picture covers x from 40 to 120, with its two pixels meeting at x = 80.
    s->setScale(40.f);  // 80 × 40
    scene->addChild(s);

    s->getTexture()->setFilter(Texture2D::Filter::Nearest);
    frame();
    EXPECT_TRUE(near(pixel(76, 60), RED, 1));
    EXPECT_TRUE(near(pixel(84, 60), BLUE, 1));

    s->getTexture()->setFilter(Texture2D::Filter::Linear);
    frame();
    // Pixel 76 lies between the two texel centres at x = 60 and x = 100, about 41 percent of the
    // way, so it must hold a clear share of both colours.
    const Color4B blended = pixel(76, 60);
    EXPECT_LT(blended.r, 230);
    EXPECT_GT(blended.b, 25);
}

// TEST_P bodies run only for suites that are instantiated, so a new fixture class needs a line
// here as well.
TREL_RENDER_BACKENDS(DrawNodeDrawing);
TREL_RENDER_BACKENDS(RenderTextureDrawing);
TREL_RENDER_BACKENDS(TextureSampling);

}  // namespace
