#pragma once
// An RGBA picture in memory: loaded from PNG or JPEG, made from pixel data, saved as PNG or
// JPEG by the file's extension. 8 bits per component, not premultiplied.
//
// Row order, for the whole engine: pictures in memory (Image, Texture2D's pixel data and
// Texture2D::update) hold their rows top row first, as picture files do; pixels read back
// from the renderer (Renderer::readPixels, readTargetPixels, RenderTexture::readPixels) come
// bottom row first, as world coordinates run (y up). `flipRows` turns one order into the
// other wherever both meet (saving a frame, a screenshot, showing read-back pixels).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

/// The `width` × `height` RGBA pixels at `rgba` with their rows in the opposite order.
std::vector<uint8_t> flipRows(const uint8_t* rgba, int width, int height);

class Image {
public:
    Image() = default;

    /// Loads a PNG or JPEG file (resolved through FileUtils); false, with a warning line,
    /// when it is missing or cannot be decoded.
    bool initWithImageFile(const std::string& path);
    /// Loads encoded PNG or JPEG bytes.
    bool initWithImageData(const uint8_t* data, size_t length);
    /// Copies `width` × `height` RGBA pixels (width × height × 4 bytes).
    /// Only 8 bits per component, not premultiplied, are supported (asserted).
    bool initWithRawData(const uint8_t* data, size_t length, int width, int height,
                         int bitsPerComponent = 8, bool premultiplied = false);

    /// Saves by extension: ".png" (RGBA, or RGB when `withoutAlpha`) or ".jpg"/".jpeg"
    /// (always RGB). Any other extension, or a failed write, answers false with a warning.
    bool saveToFile(const std::string& path, bool withoutAlpha = true) const;

    bool isEmpty() const { return _width == 0 || _height == 0; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    size_t getDataLen() const { return _pixels.size(); }
    /// Hands the pixels over (width × height × 4 bytes, top row first) without copying them;
    /// the image is empty afterwards.
    std::vector<uint8_t> takeData();
    /// The pixel at column x, row y (row 0 at the top).
    Color4B getPixel(int x, int y) const;

private:
    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
};

}  // namespace engine
