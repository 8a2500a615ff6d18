// e2e-pixel-colour: checks the colour of one pixel of a picture (PNG or JPEG).
//
//   e2e-pixel-colour PICTURE X Y RRGGBB
//
// X, Y in pixels, Y from the top. Succeeds when every channel is within 24 of RRGGBB (JPEG
// pictures shift colours a little); prints the colour found.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Image.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: e2e-pixel-colour PICTURE X Y RRGGBB\n");
        return 2;
    }
    engine::Image picture;
    if (!picture.initWithImageFile(argv[1])) return 2;
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    if (x < 0 || y < 0 || x >= picture.getWidth() || y >= picture.getHeight()) {
        std::fprintf(stderr, "e2e-pixel-colour: the pixel lies outside the picture\n");
        return 2;
    }
    const unsigned long want = std::stoul(argv[4], nullptr, 16);
    const engine::Color4B p = picture.getPixel(x, y);
    std::printf("%02x%02x%02x\n", p.r, p.g, p.b);
    const int expected[3] = {int(want >> 16) & 255, int(want >> 8) & 255, int(want) & 255};
    const int found[3] = {p.r, p.g, p.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(found[i] - expected[i]) > 24) return 1;
    return 0;
}
