#pragma once
// A picture in the scene graph: a texture, or a rectangle of one (a sprite frame). Placed by
// its centre (anchor (0.5, 0.5)); its content size is the frame's original size. Tinted by
// its displayed colour and faded by its displayed opacity; a negative scale flips it.

#include <string>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    /// An empty sprite (nothing drawn until it gets a texture or frame).
    static Sprite* create();
    /// The whole picture of a file (TextureCache). A picture that cannot be loaded gives an
    /// empty sprite (it draws nothing, its size is zero) and one warning line naming the
    /// file: never null, so callers need no check.
    static Sprite* create(const std::string& file);
    /// A rectangle of a file's picture (texture pixels, top-left origin); empty, as above,
    /// when the picture cannot be loaded.
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    /// A frame of the SpriteFrameCache; an empty sprite (and one warning line) when there is
    /// no frame of that name.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;

    /// The whole picture of the file: texture and texture rectangle; false when the file
    /// cannot be loaded (the sprite is left as it was).
    bool setTexture(const std::string& file);
    /// Changes the texture only; the texture rectangle is kept, unless the sprite had none,
    /// in which case it becomes the whole texture. Retains the texture.
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }

    /// Texture pixels, top-left origin; the content size becomes the rectangle's size.
    void setTextureRect(const Rect& rect);
    /// The same for a frame stored `rotated` (90° clockwise) inside an untrimmed original of
    /// `untrimmedSize` (the content size).
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }

    /// Shows the frame: its texture, rectangle, rotation, offset and original size.
    void setSpriteFrame(SpriteFrame* frame);
    /// A frame of the SpriteFrameCache (nothing changes when there is none of that name).
    void setSpriteFrame(const std::string& name);
    /// What the sprite shows now, as a frame (the one set, or one made from its texture and
    /// rectangle).
    SpriteFrame* getSpriteFrame() const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    friend struct Factory;
    Sprite() = default;
    ~Sprite() override;

private:
    RefPtr<Texture2D> _texture;
    mutable RefPtr<SpriteFrame> _frame;  // what setSpriteFrame gave, or made on demand
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;  // of a trimmed frame within its original, y up
};

}  // namespace engine
