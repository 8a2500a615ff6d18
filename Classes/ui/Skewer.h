#pragma once
#include "Classes/ui/RadialModifier.h"

/// Shrinks a view with its horizontal distance from `center`: scale 1 − min(distance / radius,
/// 0.4), so views at 0.4 × radius or farther stay at 60 %.
class Skewer : public RadialModifier {
public:
    /// Autoreleased; the parameterless form has a zero center and radius.
    static Skewer* create() { return create(engine::Vec2(), 0.f); }
    static Skewer* create(const engine::Vec2& center, float radius) {
        return createWith<Skewer>(center, radius);
    }

    bool init() override { return true; }
    /// Ignores `value`: measures the view's own position.
    void moveBy(engine::Node* node, float value) override;
    using NodeModifier::moveBy;

private:
    friend class RadialModifier;
    friend struct engine::Factory;
    Skewer() = default;
};
