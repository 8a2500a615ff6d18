#pragma once
// One picture inside a texture (a sheet): its rectangle, whether it is stored turned a
// quarter turn clockwise, and how it sits in its untrimmed original.

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
public:
    /// `rect`: the frame in texture pixels, origin at the texture's top left, size as shown
    /// (unrotated). `rotated`: stored turned 90° clockwise (it then covers rect.size
    /// swapped in the texture). `offset`: centre of the trimmed picture minus centre of the
    /// original, y up. `originalSize`: the untrimmed size (default: rect.size).
    /// Retains the texture. Autoreleased.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect,
                                          bool rotated = false, const Vec2& offset = Vec2(),
                                          const Size& originalSize = Size());
    /// The whole picture of a file, through the TextureCache; null when it cannot be loaded.
    static SpriteFrame* create(const std::string& file);

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }

protected:
    friend struct Factory;
    SpriteFrame() = default;
    ~SpriteFrame() override;

private:
    RefPtr<Texture2D> _texture;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

}  // namespace engine
