#pragma once
// Flat-coloured shapes in the node's own space, kept until cleared and drawn every time the
// node is drawn. Colours are 0..1 per channel; the node's displayed opacity fades them.

#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

class DrawNode : public Node {
public:
    static DrawNode* create();

    /// A line from `from` to `to` with round ends: every point within `radius` of the
    /// segment is covered (a single dot when the ends coincide).
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    /// A filled circle.
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    /// A filled axis-aligned rectangle between two corners.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    /// Forgets every shape.
    void clear();

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    friend struct Factory;
    DrawNode() = default;
    ~DrawNode() override = default;

private:
    struct Triangle {
        Vec2 a, b, c;
        Color4B color;
    };
    void addHalfDisc(const Vec2& centre, float radius, float startAngle, const Color4B& color);

    std::vector<Triangle> _triangles;
    std::vector<Renderer::Vertex> _scratch;  // world-space vertices of the last draw
};

}  // namespace engine
