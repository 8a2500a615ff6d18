// e2e-png-region: compares one rectangle of two screenshots.
//
//   e2e-png-region same|differ A.png B.png X Y W H
//
// X, Y, W, H in pixels, Y from the top. "same" succeeds when the mean absolute difference of
// the colour channels in the rectangle is below 6 (of 255), "differ" when it is above 20.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Image.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: e2e-png-region same|differ A.png B.png X Y W H\n");
        return 2;
    }
    const std::string mode = argv[1];
    engine::Image a, b;
    if (!a.initWithImageFile(argv[2]) || !b.initWithImageFile(argv[3])) return 2;
    const int x = std::atoi(argv[4]), y = std::atoi(argv[5]);
    const int w = std::atoi(argv[6]), h = std::atoi(argv[7]);
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > a.getWidth() || y + h > a.getHeight() ||
        a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        std::fprintf(stderr, "e2e-png-region: rectangle outside the pictures\n");
        return 2;
    }
    double sum = 0.0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            const engine::Color4B p = a.getPixel(column, row), q = b.getPixel(column, row);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    const double mean = sum / (3.0 * w * h);
    std::printf("mean difference %.2f\n", mean);
    if (mode == "same") return mean < 6.0 ? 0 : 1;
    if (mode == "differ") return mean > 20.0 ? 0 : 1;
    return 2;
}
