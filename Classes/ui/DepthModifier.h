#pragma once
#include "Classes/ui/NodeModifier.h"

/// Shrinks and fades a view with its distance along the track: with
/// c = clamp(|value − center.x| / radius, 0, 1), scale and opacity become 1 − c (opacity in
/// 0..255, truncated). Meant for loop items, which hand on their offset along the loop.
class DepthModifier : public NodeModifier {
public:
    /// Autoreleased; the parameterless form has a zero center and radius.
    static DepthModifier* create();
    static DepthModifier* create(const engine::Vec2& center, float radius);

    bool init() override { return true; }
    void moveBy(engine::Node* node, float value) override;
    using NodeModifier::moveBy;

    float getRadius() const { return _radius; }
    void setRadius(float radius) { _radius = radius; }

private:
    DepthModifier() = default;
    float _radius = 0.f;
};
