/*
 * Decodes encoded pictures into a tightly packed RGBA buffer and writes such a buffer out again as
 * PNG or JPEG. Loading a file resolves its path, reads the bytes and passes them to
 * initWithImageData, which replaces the members only once decoding has succeeded, so a failed load
 * leaves the former picture in place. Successful loads keep _pixels at width × height × 4 bytes,
 * the layout on which getPixel and saveToFile base their offsets.
 */
#include "engine/render/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

constexpr const char* TAG = "Image";
constexpr int JPEG_QUALITY = 90;

// Returns the extension with its dot, in lower case: "shots/A.PNG" gives ".png". A dot before the
// last slash belongs to a directory, so "v1.2/picture" gives an empty string.
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

std::vector<uint8_t> flipRows(const uint8_t* rgba, int width, int height) {
    // Widened to size_t before multiplying, so the byte count is not computed in int.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> out(row * size_t(height));
    for (int r = 0; r < height; ++r)
        std::memcpy(&out[size_t(r) * row], rgba + size_t(height - 1 - r) * row, row);
    return out;
}

bool Image::initWithImageFile(const std::string& path) {
    const std::string full = FileUtils::getInstance().fullPathForFilename(path);
    if (full.empty()) {
        ENGINE_LOGW(TAG, "picture not found: %s", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = FileUtils::getInstance().getDataFromFile(full);
    if (bytes.empty() || !initWithImageData(bytes.data(), bytes.size())) {
        ENGINE_LOGW(TAG, "cannot decode picture %s", full.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const uint8_t* data, size_t length) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(length));
    // The 1 makes IMG_Load_RW close the stream, even when decoding fails, so no path here has to
    // close it.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) return false;
    const int width = loaded->w, height = loaded->h;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Straight into our buffer where SDL can convert the pixels alone; a palette or a
    // transparent colour key needs the surface conversion, which honours them.
    bool converted = false;
    if (!SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) && !SDL_HasColorKey(loaded)) {
        // SDL requires the lock before the pixels of some surfaces, such as RLE-encoded ones, may
        // be read directly.
        SDL_LockSurface(loaded);
        converted =
            SDL_ConvertPixels(width, height, loaded->format->format, loaded->pixels, loaded->pitch,
                              SDL_PIXELFORMAT_RGBA32, pixels.data(), width * 4) == 0;
        SDL_UnlockSurface(loaded);
    }
    // Also reached when SDL_ConvertPixels reports an error, so the surface conversion serves as
    // the fallback for that case too.
    if (!converted) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        if (!rgba) {
            SDL_FreeSurface(loaded);
            return false;
        }
        SDL_LockSurface(rgba);
        // Copied row by row because the surface's pitch may include padding after each row, while
        // our buffer has none.
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width * 4],
                        static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                        size_t(width) * 4);
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    SDL_FreeSurface(loaded);
    // Nothing can fail from here on, so size and pixels change together.
    _width = width;
    _height = height;
    _pixels = std::move(pixels);
    return true;
}

bool Image::initWithRawData(const uint8_t* data, size_t length, int width, int height,
                            int bitsPerComponent, bool premultiplied) {
    ENGINE_ASSERT(bitsPerComponent == 8 && !premultiplied,
                  "Image: only 8-bit, non-premultiplied RGBA is supported");
    // A 2 × 2 picture needs at least 16 bytes; bytes beyond width × height × 4 are ignored by the
    // copy below.
    ENGINE_ASSERT(width > 0 && height > 0 && length >= size_t(width) * height * 4,
                  "Image: raw data smaller than width x height x 4");
    (void)bitsPerComponent;
    (void)premultiplied;
    (void)length;
    _width = width;
    _height = height;
    _pixels.assign(data, data + size_t(width) * height * 4);
    return true;
}

bool Image::saveToFile(const std::string& path, bool withoutAlpha) const {
    const std::string ext = lowerExtension(path);
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!jpeg && ext != ".png") {
        ENGINE_LOGW(TAG, "cannot save %s: only .png, .jpg and .jpeg are supported", path.c_str());
        return false;
    }
    if (isEmpty()) {
        ENGINE_LOGW(TAG, "cannot save %s: the image is empty", path.c_str());
        return false;
    }
    // JPEG has no alpha channel, so it takes the RGB path whatever withoutAlpha says. Alpha is
    // dropped, not blended against a background.
    const bool rgb = jpeg || withoutAlpha;
    std::vector<uint8_t> packed;
    if (rgb) {
        packed.resize(size_t(_width) * _height * 3);
        // Pixel i moves from byte 4i to byte 3i: pixel 2 is read at 8 and written at 6.
        for (size_t i = 0, n = size_t(_width) * _height; i < n; ++i)
            std::memcpy(&packed[i * 3], &_pixels[i * 4], 3);
    }
    // The surface borrows the pixel memory instead of copying it, so `packed` has to live until
    // the save is done, and SDL_FreeSurface leaves that memory alone. The cast is there because
    // SDL takes a non-const pointer; saving only reads through it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        rgb ? packed.data() : const_cast<uint8_t*>(_pixels.data()), _width, _height, rgb ? 24 : 32,
        _width * (rgb ? 3 : 4), rgb ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        ENGINE_LOGW(TAG, "cannot save %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    const int failed = jpeg ? IMG_SaveJPG(surface, path.c_str(), JPEG_QUALITY)
                            : IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (failed) {
        ENGINE_LOGW(TAG, "cannot save %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

std::vector<uint8_t> Image::takeData() {
    _width = _height = 0;
    // The exchange leaves an empty vector behind, in step with the zeroed size.
    return std::exchange(_pixels, {});
}

Color4B Image::getPixel(int x, int y) const {
    ENGINE_ASSERT(x >= 0 && y >= 0 && x < _width && y < _height, "Image: pixel outside the image");
    // Row-major offset: in a picture 4 wide, x 2 and y 1 give (4 + 2) * 4 = byte 24.
    const uint8_t* p = &_pixels[(size_t(y) * _width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace engine
