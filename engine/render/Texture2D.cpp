/*
 * Holds a picture's size, settings and CPU-side pixels, and puts them on the current renderer when
 * getNativeTexture is first asked for the SDL texture. The create functions fill in the shared
 * Impl and leave SDL alone, so textures can be made before a renderer exists. Setters record their
 * value and also apply it to a live SDL texture. A renderer change is noticed by its generation
 * number: the next getNativeTexture builds another SDL texture from the kept copy, or from the
 * file when the copy was dropped.
 */
#include "engine/render/Texture2D.h"

#include <SDL.h>

#include <cstring>

#include "engine/base/Assert.h"

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

namespace engine {

struct Texture2D::Impl {
    int width = 0;
    int height = 0;
    bool target = false;
    bool yuv = false;  // a video picture (createYuv): no copy kept
    bool opaque = false;
    Filter filter = Filter::Linear;
    std::string path;
    // For (re-)uploading. A picture loaded from a file drops it once it is on the renderer
    // (the file can give it again); one made from data, or changed by update, keeps it.
    // Empty for render targets.
    std::vector<uint8_t> pixels;
    // Set by update: from then on the file no longer holds this picture, so the copy must stay
    // after an upload.
    bool updated = false;

    SDL_Texture* native = nullptr;  // on the renderer of `generation`
    uint64_t generation = 0;
    bool failed = false;  // making it on the renderer of `generation` failed: do not retry
    // Set each time a render target gets an SDL texture, the first time included, because nothing
    // has been drawn into the new one yet.
    bool recreated = false;

    // The pointer is not reset when its renderer goes, so being non-null proves nothing by itself;
    // the generations are compared as well.
    bool nativeIsLive() const {
        return native && Renderer::getInstance() && generation == Renderer::getGeneration();
    }

    // Gets the dropped copy back from the file; false (with a warning) when it cannot.
    bool restorePixels() {
        // Render targets and YUV pictures have no copy by design, so for them this answers true
        // with `pixels` still empty.
        if (!pixels.empty() || target || yuv) return true;
        Image image;
        // The size must match because uploads and update compute byte offsets from the stored
        // width and height; a file replaced by one of another size would be read with wrong rows.
        if (path.empty() || !image.initWithImageFile(path) || image.getWidth() != width ||
            image.getHeight() != height) {
            ENGINE_LOGW("Texture2D", "cannot load %s again", path.c_str());
            return false;
        }
        pixels = image.takeData();
        return true;
    }

    ~Impl() {
        // Textures of a renderer that is gone were freed with it.
        if (nativeIsLive()) SDL_DestroyTexture(native);
    }
};

Texture2D::Texture2D() : _impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as deleting it requires; ~Impl releases the SDL
// texture.
Texture2D::~Texture2D() = default;

Texture2D* Texture2D::createWithImage(Image&& image) {
    if (image.isEmpty()) return nullptr;
    auto* t = engine::create<Texture2D>();
    t->_impl->width = image.getWidth();
    t->_impl->height = image.getHeight();
    t->_impl->pixels = image.takeData();
    return t;
}

Texture2D* Texture2D::createWithData(const uint8_t* rgba, int width, int height) {
    ENGINE_ASSERT(rgba && width > 0 && height > 0, "Texture2D: empty pixel data");
    auto* t = engine::create<Texture2D>();
    t->_impl->width = width;
    t->_impl->height = height;
    // Four bytes per pixel, so 100 × 50 copies 20000 bytes; the caller may free its buffer
    // afterwards. The cast comes first so that the product is computed in size_t rather than int.
    t->_impl->pixels.assign(rgba, rgba + size_t(width) * height * 4);
    return t;
}

Texture2D* Texture2D::createRenderTarget(int width, int height) {
    ENGINE_ASSERT(width > 0 && height > 0, "Texture2D: render target size must be positive");
    auto* t = engine::create<Texture2D>();
    t->_impl->width = width;
    t->_impl->height = height;
    t->_impl->target = true;
    return t;
}

Texture2D* Texture2D::createYuv(int width, int height) {
    // Each chroma plane has half the width and half the height: 1280 × 720 luma goes with two
    // planes of 640 × 360, which odd sizes could not give.
    ENGINE_ASSERT(width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0,
                  "Texture2D: a YUV picture needs an even, positive size");
    auto* t = engine::create<Texture2D>();
    t->_impl->width = width;
    t->_impl->height = height;
    t->_impl->yuv = true;
    t->_impl->opaque = true;
    return t;
}

void Texture2D::updateYuv(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                          const uint8_t* v, int vStride) {
    ENGINE_ASSERT(_impl->yuv && y && u && v,
                  "Texture2D::updateYuv: only for YUV pictures, with three planes");
    // Makes the SDL texture on first use. When there is none the picture is dropped, and since no
    // copy is kept, a new renderer shows black until the next call.
    auto* native = static_cast<SDL_Texture*>(getNativeTexture());
    if (native && SDL_UpdateYUVTexture(native, nullptr, y, yStride, u, uStride, v, vStride) != 0)
        ENGINE_LOGW("Texture2D", "cannot update a YUV picture: %s", SDL_GetError());
}

bool Texture2D::isYuv() const {
    return _impl->yuv;
}

// `rgba` holds just the rectangle's rows, packed without gaps. The kept copy is patched before the
// live texture, so the change outlasts the renderer.
void Texture2D::update(const uint8_t* rgba, const Rect& rect) {
    Impl& d = *_impl;
    ENGINE_ASSERT(!d.target, "Texture2D::update: render targets are drawn into, not uploaded");
    ENGINE_ASSERT(!d.yuv, "Texture2D::update: YUV pictures take updateYuv");
    const int x = int(rect.origin.x), y = int(rect.origin.y);
    const int w = int(rect.size.width), h = int(rect.size.height);
    // Converting back to float exposes fractions: 10.5 becomes 10, which no longer equals 10.5.
    ENGINE_ASSERT(rgba && float(x) == rect.origin.x && float(y) == rect.origin.y &&
                      float(w) == rect.size.width && float(h) == rect.size.height,
                  "Texture2D::update: the rectangle must be whole texture pixels");
    ENGINE_ASSERT(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= d.width && y + h <= d.height,
                  "Texture2D::update: the rectangle leaves the texture");
    if (w == 0 || h == 0) return;
    d.updated = true;
    // The copy may have been dropped after an upload, so it is fetched before rows are written
    // into it. If the file fails, a full-size transparent one gives the rows a place to go.
    if (!d.restorePixels()) d.pixels.assign(size_t(d.width) * d.height * 4, 0);
    const size_t row = size_t(w) * 4;
    // In a texture 100 pixels wide, a rectangle at x 10, y 2 starts at byte (2 * 100 + 10) * 4 =
    // 840.
    for (int r = 0; r < h; ++r)
        std::memcpy(&d.pixels[(size_t(y + r) * d.width + x) * 4], rgba + size_t(r) * row, row);
    // A texture not yet on this renderer uploads its (now current) copy when first drawn.
    if (!d.nativeIsLive()) return;
    const SDL_Rect area{x, y, w, h};
    if (SDL_UpdateTexture(d.native, &area, rgba, w * 4) != 0)
        ENGINE_LOGW("Texture2D", "cannot update %s: %s", d.path.c_str(), SDL_GetError());
}

int Texture2D::getPixelsWide() const {
    return _impl->width;
}
int Texture2D::getPixelsHigh() const {
    return _impl->height;
}

bool Texture2D::isRenderTarget() const {
    return _impl->target;
}

void Texture2D::setOpaque(bool opaque) {
    // A YUV picture has no alpha, so it stays opaque whatever is asked.
    _impl->opaque = opaque || _impl->yuv;
    if (_impl->nativeIsLive())
        SDL_SetTextureBlendMode(_impl->native,
                                _impl->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

void Texture2D::setFilter(Filter filter) {
    _impl->filter = filter;
    if (_impl->nativeIsLive())
        SDL_SetTextureScaleMode(
            _impl->native, filter == Filter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

const std::string& Texture2D::getPath() const {
    return _impl->path;
}
// A non-empty path lets getNativeTexture drop the copy after uploading, so the file must hold the
// same pixels at the same size.
void Texture2D::setPath(const std::string& path) {
    _impl->path = path;
}

void* Texture2D::getNativeTexture() const {
    Impl& d = *_impl;
    if (d.nativeIsLive()) return d.native;
    Renderer* renderer = Renderer::getInstance();
    // A failure counts for its own generation: one at generation 3 answers null until generation
    // 4, which gets a fresh try. Having no renderer is not recorded as a failure.
    if (!renderer || (d.failed && d.generation == Renderer::getGeneration())) return nullptr;
    if (!d.restorePixels()) {
        d.generation = Renderer::getGeneration();
        d.failed = true;
        return nullptr;
    }
    auto* sdl = static_cast<SDL_Renderer*>(renderer->getNativeRenderer());
    if (d.yuv) return makeYuvNative(sdl);
    d.native = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32,
                                 d.target ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC,
                                 d.width, d.height);
    d.generation = Renderer::getGeneration();
    d.failed = !d.native;
    if (!d.native) {
        ENGINE_LOGW("Texture2D", "cannot make a %dx%d texture (%s): %s", d.width, d.height,
                    d.path.c_str(), SDL_GetError());
        return nullptr;
    }
    // The copy is dropped only if the upload succeeded, a path is set and update was never used.
    // Swapping with an empty vector frees the memory, which clear() would keep reserved.
    if (d.target)
        d.recreated = true;
    else if (SDL_UpdateTexture(d.native, nullptr, d.pixels.data(), d.width * 4) == 0 &&
             !d.path.empty() && !d.updated)
        std::vector<uint8_t>().swap(d.pixels);
    // Applies what setOpaque and setFilter recorded while no SDL texture was live.
    SDL_SetTextureBlendMode(d.native, d.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(
        d.native, d.filter == Filter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return d.native;
}

void* Texture2D::makeYuvNative(void* renderer) const {
    Impl& d = *_impl;
    // Streaming: the renderer expects it to change every frame. SDL converts in software
    // where the renderer has no YUV textures of its own.
    d.native = SDL_CreateTexture(static_cast<SDL_Renderer*>(renderer), SDL_PIXELFORMAT_IYUV,
                                 SDL_TEXTUREACCESS_STREAMING, d.width, d.height);
    d.generation = Renderer::getGeneration();
    d.failed = !d.native;
    if (!d.native) {
        ENGINE_LOGW("Texture2D", "cannot make a %dx%d YUV picture: %s", d.width, d.height,
                    SDL_GetError());
        return nullptr;
    }
    // Black (video levels: luma 16, chroma 128) until the first picture comes.
    const size_t luma = size_t(d.width) * d.height;
    // For 4 × 2 pixels: 8 luma bytes, then 2 for U from byte 8 and 2 for V from byte 10, 12 in
    // all; chroma rows are 2 bytes long.
    std::vector<uint8_t> black(luma + luma / 2, 128);
    std::memset(black.data(), 16, luma);
    SDL_UpdateYUVTexture(d.native, nullptr, black.data(), d.width, black.data() + luma, d.width / 2,
                         black.data() + luma + luma / 4, d.width / 2);
    SDL_SetTextureBlendMode(d.native, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(
        d.native, d.filter == Filter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return d.native;
}

// Reading clears the flag, so one caller alone learns of each new target texture and must redraw
// its content.
bool Texture2D::takeRecreatedFlag() const {
    const bool was = _impl->recreated;
    _impl->recreated = false;
    return was;
}

}  // namespace engine
