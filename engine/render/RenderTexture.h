#pragma once
// A picture that nodes are drawn into, shown in the scene graph like a sprite. Placed by its
// centre (anchor (0.5, 0.5)); content size = its size. Inside it, design units (0, 0) ..
// (width, height) are its pixels from the lower-left corner (times the content scale
// factor). It keeps what was drawn into it until it is cleared; it starts transparent.
// Its displayed opacity and colour fade and tint the picture.
// Its children are not drawn on screen: draw them into it with visitNode.

#include <cstdint>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class Sprite;

class RenderTexture : public Node {
public:
    /// `width` × `height` design units. Autoreleased.
    static RenderTexture* create(int width, int height);

    /// Starts drawing into the texture, keeping its content / after clearing it to the
    /// colour (channels 0..1). Pair every begin with end.
    void begin();
    void beginWithClear(float r, float g, float b, float a);
    /// Draws `node` and its subtree into the texture, with the node's own transform taken
    /// from the texture's lower-left corner (its parent is ignored). Between begin and end.
    void visitNode(Node* node);
    void end();
    /// Clears the texture to the colour at once (no begin/end needed).
    void clear(float r, float g, float b, float a);

    /// The sprite that shows the texture (its texture's filter sets the sampling).
    Sprite* getSprite() const { return _sprite; }
    /// The texture's pixels as 8-bit RGBA, rows bottom row first (Image.h: row order).
    std::vector<uint8_t> readPixels();

    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;

protected:
    friend struct Factory;
    RenderTexture() = default;
    ~RenderTexture() override;

private:
    using Node::init;
    bool init(int width, int height);
    void prepareTarget();

    RefPtr<Sprite> _sprite;
    bool _drawing = false;
};

}  // namespace engine
