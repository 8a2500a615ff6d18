// Pictures decode to the same RGBA whatever way their file stores the pixels: colour, grey,
// a palette, with an alpha channel or a transparent colour (the fixtures are three pixels:
// red, green, blue, the later ones more or less transparent where the format says so).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

using namespace engine;

namespace {

struct Decoded {
    const char* file;
    std::vector<Color4B> pixels;  // a pixel with alpha 0 is checked for its alpha alone
};

class Decoding : public ::testing::TestWithParam<Decoded> {};

TEST_P(Decoding, GivesThePixelsTheFileHolds) {
    const Decoded& c = GetParam();
    Image image;
    ASSERT_TRUE(image.initWithImageFile(std::string(TREL_SOURCE_DIR) +
                                        "/tests/unit/engine/render/fixtures/" + c.file));
    ASSERT_EQ(image.getWidth(), int(c.pixels.size()));
    ASSERT_EQ(image.getHeight(), 1);
    for (int x = 0; x < image.getWidth(); ++x) {
        const Color4B want = c.pixels[size_t(x)], got = image.getPixel(x, 0);
        EXPECT_EQ(got.a, want.a) << c.file << " pixel " << x;
        if (want.a == 0) continue;
        EXPECT_EQ(got.r, want.r) << c.file << " pixel " << x;
        EXPECT_EQ(got.g, want.g) << c.file << " pixel " << x;
        EXPECT_EQ(got.b, want.b) << c.file << " pixel " << x;
    }
}

const Color4B RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255};
const Color4B CLEAR{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Formats, Decoding,
    ::testing::Values(
        Decoded{"decode_rgb.png", {RED, GREEN, BLUE}},
        Decoded{"decode_rgb_key.png", {RED, GREEN, CLEAR}},
        Decoded{"decode_rgba.png", {RED, {0, 255, 0, 128}, CLEAR}},
        Decoded{"decode_grey.png", {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
        Decoded{"decode_grey_alpha.png", {{0, 0, 0, 255}, {128, 128, 128, 128}, CLEAR}},
        Decoded{"decode_palette.png", {RED, GREEN, BLUE}},
        Decoded{"decode_palette_key.png", {RED, GREEN, CLEAR}},
        Decoded{"decode_palette_alpha.png", {RED, {0, 255, 0, 128}, CLEAR}}));

TEST(Image, ATextureTakesThePixelsOverAndTheImageIsEmptyAfterwards) {
    Image image;
    const std::vector<uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(image.initWithRawData(rgba.data(), rgba.size(), 2, 1));
    Texture2D* texture = Texture2D::createWithImage(std::move(image));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(texture->getPixelsHigh(), 1);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.getDataLen(), 0u);
    AutoreleasePool::getInstance().clear();
}

}  // namespace
