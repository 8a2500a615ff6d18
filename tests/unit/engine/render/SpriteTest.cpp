/*
 * Checks how sprites place, turn, flip, tint and crop their pictures by drawing small generated
 * images and comparing single pixels with colours worked out beforehand. In the drawing suites,
 * which run once per backend, a test writes a picture to the scratch folder, makes a sprite from
 * it, adds it to the scene, calls frame() and reads pixels back. A later change to the sprite or
 * the clear colour needs another frame() before it can be read. The plain Sprite tests work
 * without a renderer and check sizes, rectangles and warnings; having no fixture, they set the
 * search path themselves before loading.
 */
#include "engine/render/Sprite.h"

#include <algorithm>
#include <fstream>

#include "RenderFixture.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture2D.h"

using namespace engine;
using namespace trel_test;

namespace {

/// 2w × h: left half red, right half blue.
std::string redBluePicture(int w, int h) {
    // The size is part of the file name, so pictures of different sizes do not overwrite each
    // other in the shared scratch folder.
    return writePicture("redblue_" + std::to_string(w) + "x" + std::to_string(h) + ".png", 2 * w, h,
                        [w](int x, int) { return x < w ? RED : BLUE; });
}

class SpriteDrawing : public RenderFixture {};

TEST_P(SpriteDrawing, CentreAnchorPlacesTheSpriteByItsCentre) {
    Sprite* s = Sprite::create(solidPicture("red20x10.png", 20, 10, RED));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(20, 10));
    s->setPosition(80, 60);
    scene->addChild(s);
    frame();
    // Covers x 70..89, y 55..64.
    EXPECT_TRUE(near(pixel(80, 60), RED));
    // This and the next check are opposite corner pixels of the sprite, and the four after them
    // lie one pixel outside each edge, so a shift by a single pixel is noticed.
    EXPECT_TRUE(near(pixel(70, 55), RED));
    EXPECT_TRUE(near(pixel(89, 64), RED));
    EXPECT_TRUE(near(pixel(69, 60), BLACK));
    EXPECT_TRUE(near(pixel(90, 60), BLACK));
    EXPECT_TRUE(near(pixel(80, 54), BLACK));
    EXPECT_TRUE(near(pixel(80, 65), BLACK));
}

TEST_P(SpriteDrawing, RotationTurnsClockwiseAboutTheCentre) {
    Sprite* s = Sprite::create(redBluePicture(20, 8));
    s->setPosition(80, 60);
    // The picture is 40 × 8, so once turned it covers x 76 to 83 and y 40 to 79. The points 14 to
    // either side would be covered if it had not turned.
    s->setRotation(90.f);
    scene->addChild(s);
    frame();
    // Turned a quarter clockwise, the left (red) end points up and the right (blue) end down.
    EXPECT_TRUE(near(pixel(80, 60 + 14), RED));
    EXPECT_TRUE(near(pixel(80, 60 - 14), BLUE));
    EXPECT_TRUE(near(pixel(80 + 14, 60), BLACK));
    EXPECT_TRUE(near(pixel(80 - 14, 60), BLACK));
}

TEST_P(SpriteDrawing, NegativeScaleFlipsThePicture) {
    Sprite* s = Sprite::create(redBluePicture(20, 8));
    s->setPosition(80, 60);
    // The scale works about the centre anchor, so the picture is mirrored in place and still
    // covers x 60 to 99.
    s->setScaleX(-1.f);
    scene->addChild(s);
    Sprite* upside = Sprite::create(writePicture("topred.png", 8, 20, [](int, int y) {
        return y < 10 ? RED : BLUE;  // top half red
    }));
    upside->setPosition(20, 60);
    // Flips and stretches at once: the 8 × 20 picture becomes 40 high and covers y 40 to 79 with
    // its blue half on top.
    upside->setScaleY(-2.f);
    scene->addChild(upside);
    frame();
    EXPECT_TRUE(near(pixel(80 - 10, 60), BLUE));
    EXPECT_TRUE(near(pixel(80 + 10, 60), RED));
    EXPECT_TRUE(near(pixel(20, 60 + 15), BLUE));
    EXPECT_TRUE(near(pixel(20, 60 - 15), RED));
}

// One blend to check: the expected channel is tint × opacity / 255 plus background × (1 - opacity
// / 255), as the picture itself is white.
struct TintCase {
    Color3B tint;
    uint8_t opacity;
    Color4F background;
    Color4B expected;
};

class SpriteTint : public RenderFixture {};

TEST_P(SpriteTint, TintMultipliesAndOpacityBlendsOverTheBackground) {
    // In the third case opacity 128 is about 0.502, so green comes to 128 × 0.502 + 255 × 0.498 =
    // 191, and blue, absent from the tint, keeps 127 of the white background.
    const TintCase cases[] = {
        {{255, 128, 0}, 255, {0, 0, 0, 1}, {255, 128, 0, 255}},
        {{255, 128, 0}, 128, {0, 0, 0, 1}, {128, 64, 0, 255}},
        {{255, 128, 0}, 128, {1, 1, 1, 1}, {255, 191, 127, 255}},
        {{0, 0, 255}, 64, {1, 0, 0, 1}, {191, 0, 64, 255}},
        {{255, 255, 255}, 0, {0, 1, 0, 1}, {0, 255, 0, 255}},
    };
    Sprite* s = Sprite::create(solidPicture("white16.png", 16, 16, WHITE));
    s->setPosition(80, 60);
    scene->addChild(s);
    // The same sprite is used throughout, so each case sets tint, opacity and background again and
    // nothing carries over from the one before.
    for (const TintCase& c : cases) {
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        // The background is the clear colour, which takes effect when the next frame is drawn.
        renderer->setClearColor(c.background);
        frame();
        EXPECT_TRUE(near(pixel(80, 60), c.expected, 4))
            << "tint " << int(c.tint.r) << "," << int(c.tint.g) << "," << int(c.tint.b)
            << " opacity " << int(c.opacity);
    }
}

TEST_P(SpriteTint, TranslucentPicturesBlendByTheirOwnAlphaTimesOpacity) {
    Sprite* s = Sprite::create(solidPicture("halfred.png", 16, 16, {255, 0, 0, 128}));
    s->setPosition(80, 60);
    scene->addChild(s);
    renderer->setClearColor({0, 0, 1, 1});
    frame();
    EXPECT_TRUE(near(pixel(80, 60), {128, 0, 127, 255}, 4));
    // The two alphas multiply: 0.502 × 0.502 = 0.252, so red falls to 64 and the blue background
    // rises to 191.
    s->setOpacity(128);
    frame();
    EXPECT_TRUE(near(pixel(80, 60), {64, 0, 191, 255}, 4));
}

TEST_P(SpriteDrawing, TextureRectShowsOnlyThatPartAndSizesTheSprite) {
    Sprite* s = Sprite::create(redBluePicture(10, 10));
    // The rectangle is in picture pixels, and columns 10 to 19 are the blue half of this 20 × 10
    // picture.
    s->setTextureRect(Rect(10, 0, 10, 10));
    EXPECT_EQ(s->getContentSize(), Size(10, 10));
    s->setPosition(80, 60);
    s->setScale(2.f);
    scene->addChild(s);
    frame();
    // Doubled, the part covers x 70 to 89. Sampling near both ends would show red if the rectangle
    // were off or the whole picture were drawn.
    EXPECT_TRUE(near(pixel(72, 60), BLUE));
    EXPECT_TRUE(near(pixel(88, 60), BLUE));
    EXPECT_TRUE(near(pixel(69, 60), BLACK));
}

TEST_P(SpriteDrawing, SetTextureFromAFileShowsTheWholeNewPicture) {
    Sprite* s = Sprite::create(solidPicture("red20x10.png", 20, 10, RED));
    // Setting a texture by file name takes the whole new picture and its size, unlike setting a
    // Texture2D, which keeps an existing rectangle.
    ASSERT_TRUE(s->setTexture(solidPicture("green30x30.png", 30, 30, GREEN)));
    EXPECT_EQ(s->getContentSize(), Size(30, 30));
    // A failed load returns false and leaves the sprite with the picture and size it had.
    EXPECT_FALSE(s->setTexture("no/such/picture.png"));
    EXPECT_EQ(s->getContentSize(), Size(30, 30));
    s->setPosition(80, 60);
    scene->addChild(s);
    frame();
    // Pixel (94, 74) is the last one the 30 × 30 picture covers and lies outside the old 20 × 10
    // area.
    EXPECT_TRUE(near(pixel(80 + 14, 60 + 14), GREEN));
}

TEST_P(SpriteDrawing, TextureMadeFromPixelDataDrawsItsTopRowAtTheTop) {
    // The painting canvas hands its bottom-up buffer over and flips it with a negative scale.
    std::vector<uint8_t> rows(4 * 4 * 4, 0);
    // i counts pixels, 4 to a row, so i < 8 selects rows 0 and 1. Green is never written and stays
    // 0 from the vector's initial fill.
    for (int i = 0; i < 4 * 4; ++i) {
        const bool top = i < 8;  // the first two rows
        rows[i * 4 + 0] = top ? 255 : 0;
        rows[i * 4 + 2] = top ? 0 : 255;
        rows[i * 4 + 3] = 255;
    }
    Sprite* s = Sprite::createWithTexture(Texture2D::createWithData(rows.data(), 4, 4));
    s->setPosition(80, 60);
    // Each source pixel becomes 10 × 10, so the sprite covers y 40 to 79 and the samples at 70 and
    // 50 fall in the middle of the two halves.
    s->setScale(10.f);
    scene->addChild(s);
    frame();
    EXPECT_TRUE(near(pixel(80, 60 + 10), RED));
    EXPECT_TRUE(near(pixel(80, 60 - 10), BLUE));
}

TEST(Sprite, SettingATextureKeepsTheRectangleUnlessThereWasNone) {
    FileUtils::getInstance().setSearchPaths({scratchDir()});
    // A plain pointer that relies on the texture cache, so the cache is emptied only after the
    // last check that uses it.
    Texture2D* big = TextureCache::getInstance().addImage(solidPicture("big64.png", 64, 48, RED));
    Sprite* framed = Sprite::create(solidPicture("small16.png", 16, 16, GREEN), Rect(0, 0, 8, 8));
    framed->setTexture(big);
    EXPECT_EQ(framed->getTexture(), big);
    // The new texture is larger, but the sprite goes on showing the same 8 × 8 region.
    EXPECT_EQ(framed->getTextureRect(), Rect(0, 0, 8, 8));
    Sprite* empty = Sprite::create();
    EXPECT_EQ(empty->getContentSize(), Size());
    empty->setTexture(big);
    // A sprite that had no texture has no rectangle to keep, so it takes the whole picture.
    EXPECT_EQ(empty->getTextureRect(), Rect(0, 0, 64, 48));
    EXPECT_EQ(empty->getContentSize(), Size(64, 48));
    // Its frame describes what it shows.
    SpriteFrame* f = empty->getSpriteFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getTexture(), big);
    EXPECT_EQ(f->getRect(), Rect(0, 0, 64, 48));
    TextureCache::getInstance().removeAllTextures();
}

TEST(Sprite, PictureThatCannotLoadGivesAnEmptySpriteAndOneWarningNamingIt) {
    FileUtils::getInstance().setSearchPaths({scratchDir()});
    {
        // The inner block closes the file, so its text is on disk before a sprite tries to load
        // it.
        std::ofstream broken(scratchDir() + "broken.png");
        broken << "not a picture";
    }
    struct Case {
        std::string file;
        std::function<Sprite*()> make;
    };
    // Covers a missing file, a file that is no picture, a missing file with a rectangle, and an
    // unknown frame name.
    const Case cases[] = {
        {"no/such/picture.png", [] { return Sprite::create("no/such/picture.png"); }},
        {"broken.png", [] { return Sprite::create("broken.png"); }},
        {"no/such/sheet.png", [] { return Sprite::create("no/such/sheet.png", Rect(0, 0, 4, 4)); }},
        {"no_such_frame.png",
         [] { return Sprite::createWithSpriteFrameName("no_such_frame.png"); }},
    };
    for (const Case& c : cases) {
        // The capture spans just the creation of the sprite, so other output is not counted. It is
        // ended before the first assertion, which may leave the test.
        testing::internal::CaptureStderr();
        Sprite* s = c.make();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(s, nullptr) << c.file;
        EXPECT_EQ(s->getTexture(), nullptr) << c.file;
        EXPECT_EQ(s->getContentSize(), Size()) << c.file;
        // A warning is one line, so a single line break means that the failure was reported once
        // and not again by another layer.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.file << ": " << log;
        EXPECT_NE(log.find("[warn]"), std::string::npos) << log;
        EXPECT_NE(log.find(c.file), std::string::npos) << log;
        // It can be placed, drawn and measured like any node.
        s->setPosition(10, 10);
        EXPECT_EQ(s->getBoundingBox().size, Size());
    }
    // A null texture is treated differently from a picture that fails to load: there is no sprite
    // at all, so callers must check the result.
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
}

TEST(Sprite, PlacedByItsCentreWithoutARenderer) {
    // Layout code measures sprites before any frame is drawn (and in tests without one).
    FileUtils::getInstance().setSearchPaths({scratchDir()});
    Sprite* s = Sprite::create(solidPicture("blue40x20.png", 40, 20, BLUE));
    ASSERT_NE(s, nullptr);
    s->setPosition(100, 100);
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // With the anchor in the middle, the lower left corner is (100 - 40 / 2, 100 - 20 / 2) = (80,
    // 90).
    EXPECT_EQ(s->getBoundingBox(), Rect(80, 90, 40, 20));
    TextureCache::getInstance().removeAllTextures();
}

// Each parameterised suite needs its own line, even though both share the same fixture and
// backends.
TREL_RENDER_BACKENDS(SpriteDrawing);
TREL_RENDER_BACKENDS(SpriteTint);

}  // namespace
