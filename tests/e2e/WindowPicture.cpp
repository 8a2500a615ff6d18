// e2e-window-picture: pictures of a real window, taken with xwd, and a shape measured in them.
//
//   e2e-window-picture png WINDOW.xwd OUT.png   the X window dump as a PNG
//   e2e-window-picture blob PICTURE.png X Y     the bounding box of the patch of one colour
//                                               around pixel (X, Y), y from the top
//
// "blob" prints "WIDTHxHEIGHT at LEFT,TOP" of every pixel joined to the seed through pixels
// whose colour is within 40 (sum of the channels' differences) of the seed's: a round disc
// whose face is drawn on it measures the disc, since the face lies inside its outline. Only
// the dumps xwd makes of a 24-bit TrueColor screen (ZPixmap, 32 bits a pixel) are read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace {

uint32_t field(const std::vector<uint8_t>& bytes, size_t index, bool bigEndian = true) {
    const size_t at = index * 4;
    if (at + 4 > bytes.size()) return 0;
    const uint8_t* p = bytes.data() + at;
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int toPng(const char* dump, const char* out) {
    std::ifstream in(dump, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The header: 25 fields of 32 bits (big-endian), then the window's name.
    const uint32_t headerSize = field(bytes, 0), format = field(bytes, 2), depth = field(bytes, 3);
    const uint32_t width = field(bytes, 4), height = field(bytes, 5), byteOrder = field(bytes, 7);
    const uint32_t bitsPerPixel = field(bytes, 11), bytesPerLine = field(bytes, 12);
    const uint32_t colours = field(bytes, 19);
    if (format != 2 || depth != 24 || bitsPerPixel != 32 || width == 0 || height == 0) {
        std::fprintf(stderr, "e2e-window-picture: %s is not a 24-bit ZPixmap dump\n", dump);
        return 2;
    }
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (pixels + size_t(bytesPerLine) * height > bytes.size()) {
        std::fprintf(stderr, "e2e-window-picture: %s is cut short\n", dump);
        return 2;
    }
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes.data() + pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
            const uint32_t v =
                byteOrder == 0
                    ? uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                    : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            uint8_t* q = rgba.data() + (size_t(y) * width + x) * 4;
            q[0] = uint8_t(v >> 16);
            q[1] = uint8_t(v >> 8);
            q[2] = uint8_t(v);
            q[3] = 255;
        }
    engine::Image image;
    if (!image.initWithRawData(rgba.data(), rgba.size(), int(width), int(height)) ||
        !image.saveToFile(out))
        return 2;
    std::printf("%ux%u\n", width, height);
    return 0;
}

int blob(const char* picture, int seedX, int seedY) {
    engine::Image image;
    if (!image.initWithImageFile(picture)) return 2;
    const int w = image.getWidth(), h = image.getHeight();
    if (seedX < 0 || seedY < 0 || seedX >= w || seedY >= h) return 2;
    const engine::Color4B seed = image.getPixel(seedX, seedY);
    const auto near = [&](int x, int y) {
        const engine::Color4B p = image.getPixel(x, y);
        return std::abs(p.r - seed.r) + std::abs(p.g - seed.g) + std::abs(p.b - seed.b) <= 40;
    };
    std::vector<uint8_t> seen(size_t(w) * h, 0);
    std::vector<std::pair<int, int>> todo{{seedX, seedY}};
    seen[size_t(seedY) * w + seedX] = 1;
    int left = seedX, right = seedX, top = seedY, bottom = seedY;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] ||
                !near(nx, ny))
                continue;
            seen[size_t(ny) * w + nx] = 1;
            todo.emplace_back(nx, ny);
        }
    }
    std::printf("%dx%d at %d,%d\n", right - left + 1, bottom - top + 1, left, top);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "png" && argc == 4) return toPng(argv[2], argv[3]);
    if (mode == "blob" && argc == 5) return blob(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: e2e-window-picture png WINDOW.xwd OUT.png | blob PICTURE.png X Y\n");
    return 2;
}
