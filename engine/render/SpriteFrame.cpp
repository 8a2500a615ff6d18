/*
 * Builds frames that hold a texture together with the placement of one picture in it, either from
 * given values or from a whole image file.
 */
#include "engine/render/SpriteFrame.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

SpriteFrame::~SpriteFrame() = default;

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    auto* frame = engine::create<SpriteFrame>();
    frame->_texture = texture;
    frame->_rect = rect;
    frame->_rotated = rotated;
    frame->_offset = offset;
    // A missing or non-positive original size means an untrimmed picture: a 30×40 rectangle with
    // size (0, 0) gets 30×40. Sprite takes its content size from this value.
    frame->_originalSize =
        (originalSize.width > 0.f && originalSize.height > 0.f) ? originalSize : rect.size;
    return frame;
}

SpriteFrame* SpriteFrame::create(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance().addImage(file);
    if (!texture) return nullptr;
    return createWithTexture(
        texture, Rect(0.f, 0.f, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
}

}  // namespace engine
