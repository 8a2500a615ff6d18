#pragma once
// A picture in the renderer's memory. Textures made from pixels hold a copy of them until
// they are on a renderer, so they can be made before any renderer exists (sizes are known at
// once) and they upload themselves to the current renderer when first drawn (again after the
// renderer changed). A texture with a path (loaded from that file) then drops its copy and
// loads the file again if a new renderer needs it; one made from data, or changed by update,
// keeps its copy. Render-target textures (RenderTexture) live only in the renderer.
//
// Pixel data is 8-bit RGBA, not premultiplied, rows top row first (Image.h: row order).
//
// Video pictures (createYuv) are kept in the renderer as planar YUV 4:2:0 and turned into
// colour as they are drawn (on the GPU where there is one), so a decoder's pictures go up
// without a conversion on the CPU. They are opaque, hold no copy of their own, and start
// black (again on a new renderer, until the next updateYuv).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Image;

class Texture2D : public Ref {
public:
    enum class Filter { Linear, Nearest };

    /// Autoreleased; null when the image is empty. Takes the image's pixels over (no copy:
    /// pictures are megabytes); the image is empty afterwards.
    static Texture2D* createWithImage(Image&& image);
    /// `width` × `height` RGBA pixels (width × height × 4 bytes), top row first; copied.
    static Texture2D* createWithData(const uint8_t* rgba, int width, int height);
    /// A render target of `width` × `height` pixels, transparent black until drawn into.
    static Texture2D* createRenderTarget(int width, int height);
    /// A video picture of `width` × `height` pixels (both even), black until updateYuv.
    static Texture2D* createYuv(int width, int height);

    /// Replaces the pixels of `rect` (texture pixels, origin top left, whole numbers, inside
    /// the texture) with `rgba`: rect.width × rect.height RGBA pixels, top row first, read
    /// straight from the caller's buffer. The texture stays the same object, and so does its
    /// renderer-side texture, which is updated in place (a picture re-uploaded every few
    /// frames, like a painting canvas). The texture's own copy is updated too (and kept from
    /// then on), so it can upload itself again to a new renderer. Not for render targets
    /// (asserted).
    void update(const uint8_t* rgba, const Rect& rect);
    /// Replaces a video picture's pixels, in place: the luma plane (width × height bytes)
    /// and the two chroma planes U and V (half the width and height), each row `…Stride`
    /// bytes after the previous one, read straight from the caller's buffers. Only for
    /// textures made by createYuv (asserted).
    void updateYuv(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                   int vStride);
    bool isYuv() const;

    int getPixelsWide() const;
    int getPixelsHigh() const;
    bool isRenderTarget() const;

    /// An opaque picture replaces what is below it instead of being blended over it (its
    /// alpha is not looked at), which is cheaper where the renderer draws on the CPU.
    /// YUV pictures are always opaque.
    void setOpaque(bool opaque);

    /// Sampling when drawn scaled: Linear (smooth, the default) or Nearest (blocky).
    void setFilter(Filter filter);
    void setAntiAliasTexParameters() { setFilter(Filter::Linear); }

    /// File the texture was loaded from ("" when made from data); it must hold these pixels,
    /// since the texture loads it again when its dropped copy is needed.
    const std::string& getPath() const;
    void setPath(const std::string& path);

    /// For the renderer: the SDL_Texture on the current renderer, uploaded or (for render
    /// targets) made on demand; null when no renderer exists.
    void* getNativeTexture() const;
    /// For render targets: true when the renderer-side texture had to be made again since
    /// the last call (its content was lost; RenderTexture clears it).
    bool takeRecreatedFlag() const;

protected:
    friend struct Factory;
    Texture2D();
    ~Texture2D() override;

private:
    void* makeYuvNative(void* renderer) const;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
