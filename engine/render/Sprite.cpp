/*
 * Turns a rectangle of a texture, with the trimming and rotation data of a sprite frame, into one
 * textured quad per draw. Changes of the rectangle go through the three-argument setTextureRect,
 * which also resets the offset, drops the remembered frame and sets the content size. Data that
 * must survive that reset is therefore written after the call. Drawing works from the stored
 * values and does not consult the frame again.
 */
#include "engine/render/Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

Rect wholeTexture(const Texture2D* texture) {
    return {0.f, 0.f, float(texture->getPixelsWide()), float(texture->getPixelsHigh())};
}

}  // namespace

Sprite::~Sprite() = default;

bool Sprite::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

Sprite* Sprite::create() {
    return engine::create<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = create();
    s->setTexture(file);  // a picture that cannot load leaves it empty (TextureCache warns)
    return s;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    Texture2D* texture = TextureCache::getInstance().addImage(file);
    // createWithTexture answers null without a texture, so a failed load branches to the empty
    // sprite here.
    return texture ? createWithTexture(texture, rect) : create();
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    return createWithTexture(texture, wholeTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture) return nullptr;
    Sprite* s = create();
    // Stored directly, because setTexture would first give the new sprite the whole texture as its
    // rectangle.
    s->_texture = texture;
    s->setTextureRect(rect, rotated, rect.size);
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    Sprite* s = create();
    s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    return frame ? createWithSpriteFrame(frame) : create();  // the cache warns
}

bool Sprite::setTexture(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance().addImage(file);
    if (!texture) return false;
    _texture = texture;
    setTextureRect(wholeTexture(texture));
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    // Rotation, offset and content size stay along with a kept rectangle, so the new texture needs
    // the same layout as the old one. The remembered frame still refers to the old texture and is
    // dropped; getSpriteFrame builds another when asked.
    const bool hadRect = _rect.size.width > 0.f && _rect.size.height > 0.f;
    _texture = texture;
    _frame = nullptr;
    if (texture && !hadRect) setTextureRect(wholeTexture(texture));
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rotated = rotated;
    _offset = Vec2();
    _frame = nullptr;
    setContentSize(untrimmedSize);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    _texture = frame->getTexture();
    // This call zeroes the offset and clears the frame, so both are assigned after it; set
    // earlier, they would be lost.
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    _offset = frame->getOffset();
    _frame = frame;
}

void Sprite::setSpriteFrame(const std::string& name) {
    setSpriteFrame(SpriteFrameCache::getInstance().getSpriteFrameByName(name));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    // Built on the first request and kept until the texture or rectangle is next set, so repeated
    // calls give the same frame.
    if (!_frame && _texture)
        _frame = SpriteFrame::createWithTexture(_texture, _rect, _rotated, _offset, _contentSize);
    return _frame;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!_texture || _rect.size.width <= 0.f || _rect.size.height <= 0.f) return;
    const float w = _rect.size.width, h = _rect.size.height;
    // A trimmed frame sits inside its original by its offset from the original's centre.
    const float x0 = (_contentSize.width - w) * 0.5f + _offset.x;
    // With a content size of 100×80, a 60×40 rectangle and offset (5, -10), the quad starts at x0
    // = 20 + 5 = 25 and y0 = 20 - 10 = 10.
    const float y0 = (_contentSize.height - h) * 0.5f + _offset.y;
    const Vec2 corners[4] = {nodeToWorld.apply(Vec2(x0, y0)), nodeToWorld.apply(Vec2(x0 + w, y0)),
                             nodeToWorld.apply(Vec2(x0 + w, y0 + h)),
                             nodeToWorld.apply(Vec2(x0, y0 + h))};
    const float tw = float(_texture->getPixelsWide()), th = float(_texture->getPixelsHigh());
    const float l = _rect.origin.x / tw, t = _rect.origin.y / th;
    Vec2 uv[4];
    if (_rotated) {
        // Stored a quarter turn clockwise: the picture's left edge is the region's top edge.
        const float r = (_rect.origin.x + h) / tw, b = (_rect.origin.y + w) / th;
        // The region is h wide and w high in the texture: a 30×40 picture at (10, 20) covers x 10
        // to 50 and y 20 to 50. Its bottom-left corner lies at the region's top left, its
        // bottom-right corner at the region's bottom left.
        uv[0] = {l, t};
        uv[1] = {l, b};
        uv[2] = {r, b};
        uv[3] = {r, t};
    } else {
        const float r = (_rect.origin.x + w) / tw, b = (_rect.origin.y + h) / th;
        // Texture v grows downwards while world y grows upwards, so the quad's bottom corners take
        // b, the larger v.
        uv[0] = {l, b};
        uv[1] = {r, b};
        uv[2] = {r, t};
        uv[3] = {l, t};
    }
    const Color3B c = getDisplayedColor();
    renderer.drawQuad(_texture, corners, uv, Color4B{c.r, c.g, c.b, getDisplayedOpacity()});
}

}  // namespace engine
