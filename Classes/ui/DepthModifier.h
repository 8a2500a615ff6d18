#pragma once
#include "Classes/ui/RadialModifier.h"

/// Shrinks and fades a view with its distance along the track: with
/// c = clamp(|value − center.x| / radius, 0, 1), scale and opacity become 1 − c (opacity in
/// 0..255, truncated). Meant for loop items, which hand on their offset along the loop.
class DepthModifier : public RadialModifier {
public:
    /// Autoreleased; the parameterless form has a zero center and radius.
    static DepthModifier* create() { return create(engine::Vec2(), 0.f); }
    static DepthModifier* create(const engine::Vec2& center, float radius) {
        return createWith<DepthModifier>(center, radius);
    }

    bool init() override { return true; }
    void moveBy(engine::Node* node, float value) override;
    using NodeModifier::moveBy;

private:
    friend class RadialModifier;
    friend struct engine::Factory;
    DepthModifier() = default;
};
