// Re-uploading pixels into a texture that is already shown (the painting canvas), and the
// one row flip between read-back (bottom row first) and pictures (top row first).
#include "RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

using namespace engine;
using namespace trel_test;

namespace {

std::vector<uint8_t> solid(int w, int h, Color4B c) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    return px;
}

class TextureUpdate : public RenderFixture {
protected:
    /// A 40 × 20 red texture shown 1:1 with its bottom-left corner at (20, 30).
    Sprite* showRedTexture() {
        const std::vector<uint8_t> red = solid(40, 20, RED);
        texture = Texture2D::createWithData(red.data(), 40, 20);
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2());
        sprite->setPosition(20, 30);
        scene->addChild(sprite);
        return sprite;
    }
    Texture2D* texture = nullptr;
};

TEST_P(TextureUpdate, UpdatedRegionIsDrawnInTheSameTexture) {
    Sprite* sprite = showRedTexture();
    frame();
    void* native = texture->getNativeTexture();
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(near(pixel(25, 45), RED));

    // The top-left 10 × 5 texture pixels become green: on screen x 20..29, y 45..49.
    const std::vector<uint8_t> green = solid(10, 5, GREEN);
    texture->update(green.data(), Rect(0, 0, 10, 5));
    frame();

    EXPECT_EQ(sprite->getTexture(), texture);
    EXPECT_EQ(texture->getNativeTexture(), native);
    EXPECT_TRUE(near(pixel(20, 49), GREEN));
    EXPECT_TRUE(near(pixel(29, 45), GREEN));
    EXPECT_TRUE(near(pixel(30, 47), RED));
    EXPECT_TRUE(near(pixel(25, 44), RED));
    EXPECT_TRUE(near(pixel(59, 30), RED));
}

TEST_P(TextureUpdate, RowsOfTheUpdateRunTopRowFirst) {
    showRedTexture();
    frame();
    // Two rows: blue above white, placed at texture rows 10 and 11 (screen y 39 and 38).
    std::vector<uint8_t> rows = solid(40, 2, BLUE);
    const std::vector<uint8_t> white = solid(40, 1, WHITE);
    std::copy(white.begin(), white.end(), rows.begin() + 40 * 4);
    texture->update(rows.data(), Rect(0, 10, 40, 2));
    frame();
    EXPECT_TRUE(near(pixel(40, 39), BLUE));
    EXPECT_TRUE(near(pixel(40, 38), WHITE));
    EXPECT_TRUE(near(pixel(40, 40), RED));
    EXPECT_TRUE(near(pixel(40, 37), RED));
}

TEST_P(TextureUpdate, UpdateBeforeTheFirstDrawIsWhatIsFirstDrawn) {
    showRedTexture();
    const std::vector<uint8_t> blue = solid(40, 20, BLUE);
    texture->update(blue.data(), Rect(0, 0, 40, 20));
    frame();
    EXPECT_TRUE(near(pixel(40, 40), BLUE));
}

TEST_P(TextureUpdate, ReadBackFlippedOnceGivesThePictureAsUploaded) {
    // A texture whose top half is green and bottom half red, drawn into a render texture and
    // read back: the read-back comes bottom row first, flipRows makes it top row first.
    std::vector<uint8_t> picture = solid(8, 4, GREEN);
    const std::vector<uint8_t> red = solid(8, 2, RED);
    std::copy(red.begin(), red.end(), picture.begin() + 8 * 2 * 4);
    Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithData(picture.data(), 8, 4));
    sprite->setAnchorPoint(Vec2());
    RefPtr<RenderTexture> target(RenderTexture::create(8, 4));
    ASSERT_NE(target, nullptr);
    target->addChild(sprite);
    target->begin();
    target->visitNode(sprite);
    target->end();
    frame();
    const std::vector<uint8_t> bottomUp = target->readPixels();
    ASSERT_EQ(bottomUp.size(), picture.size());
    EXPECT_EQ(bottomUp[0], 255);  // first row read back: red, the picture's bottom
    EXPECT_EQ(bottomUp[1], 0);
    EXPECT_EQ(flipRows(bottomUp.data(), 8, 4), picture);
}

TEST_P(TextureUpdate, FilePictureIsShownAgainOnANewRenderer) {
    // A picture from a file keeps no copy once uploaded: a new renderer gets it from the file.
    Texture2D* picture = TextureCache::getInstance().addImage(solidPicture("reupload.png", 40, 20, GREEN));
    ASSERT_NE(picture, nullptr);
    Sprite* sprite = Sprite::createWithTexture(picture);
    sprite->setAnchorPoint(Vec2());
    sprite->setPosition(20, 30);
    scene->addChild(sprite);
    frame();
    ASSERT_TRUE(near(pixel(25, 45), GREEN));

    SceneManager& sm = SceneManager::getInstance();
    sm.setFrameRenderer(nullptr);
    renderer.reset();
    renderer = Renderer::createHeadless(W, H, GetParam());
    ASSERT_NE(renderer, nullptr);
    sm.setFrameRenderer(renderer.get());
    frame();
    EXPECT_TRUE(near(pixel(25, 45), GREEN));
}

TREL_RENDER_BACKENDS(TextureUpdate);

TEST(FlipRows, ReversesTheOrderOfWholeRows) {
    // Three rows of two pixels, each row one value.
    std::vector<uint8_t> rows;
    for (uint8_t v : {1, 2, 3}) rows.insert(rows.end(), 8, v);
    std::vector<uint8_t> expected;
    for (uint8_t v : {3, 2, 1}) expected.insert(expected.end(), 8, v);
    EXPECT_EQ(flipRows(rows.data(), 2, 3), expected);
    EXPECT_EQ(flipRows(expected.data(), 2, 3), rows);
}

}  // namespace
