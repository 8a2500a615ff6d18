// Frames, read-back, render commands, saving pictures.
#include "engine/render/Renderer.h"

#include <SDL_image.h>

#include "RenderFixture.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Sprite.h"

using namespace engine;
using namespace trel_test;

namespace {

// The tests expect black wherever neither band is drawn, so the clear colour counts as part of the
// picture. drawBands ends with frame(), so pixels can be read as soon as it returns.
class Frames : public RenderFixture {
protected:
    /// A red band over the bottom 4 rows and a green one over the top 2.
    void drawBands() {
        DrawNode* d = DrawNode::create();
        // World units equal pixels here, so a rectangle from y 0 to y 4 fills rows 0 to 3 exactly
        // and leaves row 4 untouched.
        d->drawSolidRect({0, 0}, {float(W), 4}, {1, 0, 0, 1});
        d->drawSolidRect({0, float(H - 2)}, {float(W), float(H)}, {0, 1, 0, 1});
        scene->addChild(d);
        frame();
    }
};

TEST_P(Frames, ReadBackRowsGoBottomRowFirst) {
    drawBands();
    const std::vector<uint8_t> px = renderer->readPixels();
    ASSERT_EQ(px.size(), size_t(W) * H * 4);
    auto rowColour = [&](int row) {
        // Each row takes W * 4 bytes and the sample sits in column 10: row 4 is read at 4 × 640 +
        // 40 = byte 2600.
        const uint8_t* p = &px[size_t(row) * W * 4 + 10 * 4];
        return Color4B{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(near(rowColour(0), RED));
    EXPECT_TRUE(near(rowColour(3), RED));
    EXPECT_TRUE(near(rowColour(4), BLACK));
    EXPECT_TRUE(near(rowColour(H - 1), GREEN));
    // Row 117 lies just under the green band, which fills rows 118 and 119, so a read-back shifted
    // by one row fails here.
    EXPECT_TRUE(near(rowColour(H - 3), BLACK));
    // near() ignores alpha, so the opacity of the frame needs its own check.
    EXPECT_EQ(px[3], 255);
}

TEST_P(Frames, ReadBackOfARectangleCountsFromTheBottomLeft) {
    drawBands();
    const std::vector<uint8_t> px = renderer->readPixels(5, 2, 3, 4);  // rows 2..5
    ASSERT_EQ(px.size(), size_t(3 * 4 * 4));
    EXPECT_TRUE(near({px[0], px[1], px[2], 255}, RED));                        // row 2
    // A row of this read is 3 pixels or 12 bytes long, so byte 24 starts its third row. That is
    // frame row 2 + 2 = 4, the first one above the red band.
    EXPECT_TRUE(near({px[3 * 4 * 2], px[3 * 4 * 2 + 1], px[3 * 4 * 2 + 2], 255}, BLACK));  // row 4
    // Columns 158 to 160 pass the right edge at 159. A rectangle partly outside the frame gives an
    // empty result rather than a clipped one.
    EXPECT_TRUE(renderer->readPixels(W - 2, 0, 3, 1).empty());
    EXPECT_TRUE(renderer->readPixels(0, -1, 1, 1).empty());
}

TEST_P(Frames, ReadBackSeesTheLastCompleteFrameBetweenFrames) {
    drawBands();
    // Drawing into the frame happens only inside renderFrame: a read now sees the frame.
    EXPECT_TRUE(near(pixel(10, 1), RED));
    // This changes the scene but not the pixels already drawn; they stay red until the next
    // frame() draws the emptied scene.
    scene->removeAllChildren();
    EXPECT_TRUE(near(pixel(10, 1), RED));
    frame();
    EXPECT_TRUE(near(pixel(10, 1), BLACK));
}

TEST_P(Frames, CommandsRunAfterTheDrawingInGlobalZOrder) {
    Sprite* s = Sprite::create(solidPicture("cmd_red.png", 10, 10, RED));
    s->setPosition(80, 60);
    scene->addChild(s);
    std::vector<std::string> order;
    Color4B seen{};
    // The largest finite float sorts behind the other orders, so this command runs last although
    // it is queued first. It holds references to order and seen, so it has to run before the test
    // returns.
    renderer->addCommand(3.4028235e38f, [&] {
        order.push_back("last");
        seen = pixel(80, 60);
    });
    renderer->addCommand(1.f, [&] { order.push_back("one"); });
    // Two commands with the same order run in the order they were added, hence "one" before "one
    // again".
    renderer->addCommand(1.f, [&] { order.push_back("one again"); });
    renderer->addCommand(-5.f, [&] { order.push_back("first"); });
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "one", "one again", "last"}));
    EXPECT_TRUE(near(seen, RED)) << "the command sees the frame's drawing";
    frame();
    EXPECT_EQ(order.size(), 4u) << "commands run once";
}

TEST_P(Frames, CommandAddedByACommandRunsInTheNextFrame) {
    int runs = 0;
    renderer->addCommand(0.f, [&] {
        ++runs;
        // Queued while the commands of this frame are being run. It must wait for the next frame,
        // or a command that queues itself again would keep one frame going forever.
        renderer->addCommand(0.f, [&] { ++runs; });
    });
    frame();
    EXPECT_EQ(runs, 1);
    frame();
    EXPECT_EQ(runs, 2);
}

TEST_P(Frames, SetsTheSceneManagersFrameSize) {
    // SetUp gives the scene manager a design height but no frame size, so 160 × 120 can only have
    // come from setting up the renderer.
    EXPECT_EQ(SceneManager::getInstance().getFrameSize(), Size(W, H));
    renderer->resizeFrame(200, 100);
    EXPECT_EQ(SceneManager::getInstance().getFrameSize(), Size(200, 100));
    EXPECT_EQ(renderer->getFrameWidth(), 200);
    frame();
    EXPECT_EQ(renderer->readPixels().size(), size_t(200 * 100 * 4));
}

TEST_P(Frames, SavedJpegHasNoAlphaAndPngKeepsItWhenAsked) {
    Sprite* s = Sprite::create(solidPicture("save_red.png", 20, 20, RED));
    s->setPosition(80, 60);
    scene->addChild(s);
    frame();
    const std::string jpg = scratchDir() + "frame.jpg";
    ASSERT_TRUE(renderer->saveFrame(jpg));
    // Loading through SDL_image gives access to the pixel format of the decoded file, which shows
    // whether it carries an alpha channel.
    SDL_Surface* loaded = IMG_Load(jpg.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(SDL_ISPIXELFORMAT_ALPHA(loaded->format->format));
    EXPECT_EQ(loaded->w, W);
    EXPECT_EQ(loaded->h, H);
    SDL_FreeSurface(loaded);

    // The saved picture's top row is the frame's top row.
    Image image;
    ASSERT_TRUE(image.initWithImageFile(jpg));
    // Image rows count from the top, so world y 60 becomes H - 60. The wide tolerance of 24 allows
    // for the losses of JPEG compression.
    EXPECT_TRUE(near(image.getPixel(80, H - 60), RED, 24));
    EXPECT_TRUE(near(image.getPixel(5, 5), BLACK, 24));

    // A translucent image: JPEG drops alpha, PNG keeps it unless told otherwise.
    std::vector<uint8_t> clear(4 * 4 * 4, 0);
    Image translucent;
    translucent.initWithRawData(clear.data(), clear.size(), 4, 4);
    const std::string png = scratchDir() + "clear.png", flat = scratchDir() + "flat.png",
                      jpeg = scratchDir() + "clear.JPEG";
    ASSERT_TRUE(translucent.saveToFile(png, false));
    // Without the second argument alpha is dropped, so the same picture gives an opaque PNG here.
    ASSERT_TRUE(translucent.saveToFile(flat));
    // The upper-case extension must still select JPEG, which has no alpha even though keeping it
    // was asked for.
    ASSERT_TRUE(translucent.saveToFile(jpeg, false));
    struct Case {
        std::string file;
        bool alpha;
    };
    for (const Case& c : {Case{png, true}, Case{flat, false}, Case{jpeg, false}}) {
        SDL_Surface* s2 = IMG_Load(c.file.c_str());
        ASSERT_NE(s2, nullptr) << c.file;
        EXPECT_EQ(bool(SDL_ISPIXELFORMAT_ALPHA(s2->format->format)), c.alpha) << c.file;
        SDL_FreeSurface(s2);
    }
    // An unsupported extension, a folder that does not exist and an image without pixels are each
    // reported by returning false.
    EXPECT_FALSE(translucent.saveToFile(scratchDir() + "picture.bmp"));
    EXPECT_FALSE(translucent.saveToFile(scratchDir() + "no/such/dir/picture.png"));
    EXPECT_FALSE(Image().saveToFile(scratchDir() + "empty.png"));
}

TEST_P(Frames, FullScreenPictureLargerThanTheFrameDrawsWhole) {
    // Big textured quads are split into pieces on the software backend.
    Sprite* s = Sprite::create(writePicture("big.png", 1024, 768, [](int x, int y) {
        return x < 512 ? (y < 384 ? RED : GREEN) : (y < 384 ? BLUE : WHITE);
    }));
    s->setPosition(80, 60);
    // The factor is 120 / 768 × 1.5 = 0.234, which makes the picture 240 × 180 pixels and so
    // larger than the 160 × 120 frame on both axes.
    s->setScale(float(H) / 768.f * 1.5f);
    s->setRotation(10.f);
    scene->addChild(s);
    frame();
    // This point is 20 left of and 20 above the centre. Undoing the 10 degree turn moves it to
    // about 23 left and 16 above, still well inside the red quarter.
    EXPECT_TRUE(near(pixel(60, 80), RED, 8));
    EXPECT_TRUE(near(pixel(100, 40), WHITE, 8));
}

TEST(Renderer, HeadlessSoftwareRendererIsAlwaysAvailable) {
    SceneManager::getInstance().setFrameSize(Size(300, 200));
    // Creating a renderer changes the scene manager's frame size, so probing the backends has to
    // put the old size back and leave no current renderer behind.
    const auto backends = Renderer::availableHeadlessBackends();
    EXPECT_EQ(SceneManager::getInstance().getFrameSize(), Size(300, 200)) << "probing keeps it";
    EXPECT_EQ(Renderer::getInstance(), nullptr);
    EXPECT_NE(std::find(backends.begin(), backends.end(), Renderer::Backend::Software), backends.end());
    auto r = Renderer::createHeadless(32, 16, Renderer::Backend::Software);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->getBackendName(), "software");
    EXPECT_EQ(Renderer::getInstance(), r.get());
    // Destroying the renderer must also clear the global instance, or getInstance() would hand out
    // a dangling pointer.
    r.reset();
    EXPECT_EQ(Renderer::getInstance(), nullptr);
    // The scene manager outlives this test and no fixture cleans up here, so a size is set again
    // for whatever runs next.
    SceneManager::getInstance().setFrameSize(Size(1024, 768));
}

// Runs each Frames test once per backend. SetUp skips the test when the backend cannot be created
// or another one was returned in its place.
TREL_RENDER_BACKENDS(Frames);

}  // namespace
