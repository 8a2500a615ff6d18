#pragma once
// A visual effect that an item of a carousel applies to its view after every move and every
// frame (scale, fade, bobbing). One modifier may be shared by many items; it keeps no view of
// its own and is never added to the scene for drawing.

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

class NodeModifier : public engine::Node {
public:
    /// The view's horizontal offset from the centre: center.x − node's x.
    virtual float getValue(engine::Node* node);
    /// Same as moveBy(node, point.x).
    virtual void moveBy(engine::Node* node, const engine::Vec2& point);
    /// Reacts to the item having moved; `value` is what the item hands on (the movement for a
    /// straight item, the new offset along the track for ring and loop items).
    virtual void moveBy(engine::Node* node, float value) = 0;
    /// Per-frame step; `dt` in seconds. Does nothing unless the effect animates by itself.
    virtual void update(engine::Node* node, float dt);
    using engine::Node::update;

    const engine::Vec2& getCenter() const { return _center; }
    void setCenter(const engine::Vec2& center) { _center = center; }

protected:
    NodeModifier() = default;

    engine::Vec2 _center;
};
