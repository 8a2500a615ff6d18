#pragma once
#include "Classes/ui/NodeModifier.h"

/// Shrinks a view with its horizontal distance from `center`: scale 1 − min(distance / radius,
/// 0.4), so views at 0.4 × radius or farther stay at 60 %.
class Skewer : public NodeModifier {
public:
    /// Autoreleased; the parameterless form has a zero center and radius.
    static Skewer* create();
    static Skewer* create(const engine::Vec2& center, float radius);

    bool init() override { return true; }
    /// Ignores `value`: measures the view's own position.
    void moveBy(engine::Node* node, float value) override;
    using NodeModifier::moveBy;

    float getRadius() const { return _radius; }
    void setRadius(float radius) { _radius = radius; }

private:
    Skewer() = default;
    float _radius = 0.f;
};
