// Pictures made from the screen and drawn by the finger, the way the colouring screens use
// the engine: the frame read back into a byte buffer (rows bottom first) and shown again
// through a texture on a flipped sprite, and strokes stamped into a render texture from a
// touch handler. The design area here is twice the frame in each direction, so design units
// and pixels differ.
#include "RenderFixture.h"
#include "engine/render/DrawNode.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

using namespace engine;
using namespace trel_test;

namespace {

class Canvas : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        SceneManager::getInstance().setDesignHeight(2.f * H);  // visible 320 × 240
        scale = SceneManager::getInstance().getVisibleSize().width / float(W);
        ASSERT_FLOAT_EQ(scale, 2.f);
    }

    /// The byte offset of buffer pixel (x, y), row 0 at the bottom.
    static size_t at(int x, int y) { return (size_t(y) * W + x) * 4; }

    float scale = 1.f;  // design units per frame pixel
};

TEST_P(Canvas, FrameReadBackAndShownThroughAFlippedTextureCoversTheScreenAsItWas) {
    // Four coloured quarters: red bottom left, green bottom right, blue top left, white top
    // right (picture rows run top first).
    const std::string file = writePicture("quarters.png", 64, 48, [](int x, int y) {
        const bool right = x >= 32, top = y < 24;
        return top ? (right ? WHITE : BLUE) : (right ? GREEN : RED);
    });
    Sprite* picture = Sprite::create(file);
    ASSERT_NE(picture, nullptr);
    picture->setScale(5.f);  // 320 × 240 design units: the whole visible area
    picture->setPosition(160.f, 120.f);
    scene->addChild(picture);
    frame();
    std::vector<uint8_t> pixels = renderer->readPixels(0, 0, W, H);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    EXPECT_EQ((Color4B{pixels[at(10, 10)], pixels[at(10, 10) + 1], pixels[at(10, 10) + 2], 255}),
              RED)
        << "row 0 is the bottom row";

    // Paint one block of the buffer yellow (at buffer pixel (100, 20): bottom right).
    for (int y = 18; y < 23; ++y)
        for (int x = 98; x < 103; ++x) {
            pixels[at(x, y)] = 255, pixels[at(x, y) + 1] = 255, pixels[at(x, y) + 2] = 0;
        }

    // The canvas: a child of a node at the centre of the screen, as the painting screen
    // places it.
    picture->setVisible(false);
    Node* holder = Node::create();
    holder->setPosition(160.f, 120.f);
    scene->addChild(holder);
    Sprite* canvas = Sprite::create();
    holder->addChild(canvas);
    canvas->setTexture(Texture2D::createWithData(pixels.data(), W, H));
    canvas->setTextureRect(Rect(0, 0, float(W), float(H)));
    canvas->setAnchorPoint(Vec2(0, 0));
    canvas->setPosition(-float(W) * scale * 0.5f, float(H) * scale * 0.5f);
    canvas->setScale(scale, -scale);
    frame();

    EXPECT_TRUE(near(pixel(10, 10), RED));
    EXPECT_TRUE(near(pixel(150, 10), GREEN));
    EXPECT_TRUE(near(pixel(10, 110), BLUE));
    EXPECT_TRUE(near(pixel(150, 110), WHITE));
    EXPECT_TRUE(near(pixel(100, 20), {255, 255, 0, 255})) << "buffer pixel = frame pixel";
    EXPECT_TRUE(near(pixel(100, 26), GREEN));
}

TEST_P(Canvas, StrokeStampedFromATouchHandlerLandsUnderTheFinger) {
    // A surface of the visible size, placed by its centre so that its design units are the
    // screen's; strokes are stamped while touches are handled, between frames.
    RenderTexture* surface = RenderTexture::create(320, 240);
    ASSERT_NE(surface, nullptr);
    surface->setPosition(160.f, 120.f);
    scene->addChild(surface);
    DrawNode* brush = DrawNode::create();
    surface->addChild(brush);
    surface->clear(1, 1, 1, 1);

    Vec2 last;
    auto stroke = [&](Vec2 to) {
        brush->clear();
        surface->begin();
        brush->drawSegment(last, to, 6.f, {1, 0, 0, 1});
        surface->visitNode(brush);
        surface->end();
        last = to;
    };
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* t, Event*) {
        last = scene->convertTouchToNodeSpace(t);
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event*) { stroke(scene->convertTouchToNodeSpace(t)); };
    listener->onTouchEnded = [&](Touch* t, Event*) { stroke(scene->convertTouchToNodeSpace(t)); };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

    SceneManager& sm = SceneManager::getInstance();
    sm.queueTouchDownAt(0, Vec2(40, 200));
    frame();
    sm.queueTouchMoveAt(0, Vec2(120, 200));
    frame();
    sm.queueTouchUpAt(0, Vec2(120, 60));
    frame();

    // Design point (x, y) is frame pixel (x / 2, y / 2).
    EXPECT_TRUE(near(pixel(20, 100), RED)) << "the stroke starts where the finger came down";
    EXPECT_TRUE(near(pixel(40, 100), RED));
    EXPECT_TRUE(near(pixel(60, 65), RED)) << "the second segment runs down to the lift";
    EXPECT_TRUE(near(pixel(60, 30), RED));
    EXPECT_TRUE(near(pixel(40, 60), WHITE));
    EXPECT_TRUE(near(pixel(60, 20), WHITE));
    EXPECT_TRUE(near(pixel(10, 100), WHITE));

    // What was drawn stays on the following frames.
    frame();
    EXPECT_TRUE(near(pixel(40, 100), RED));
}

TREL_RENDER_BACKENDS(Canvas);

}  // namespace
