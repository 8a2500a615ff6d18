#pragma once
#include "Classes/ui/NodeModifier.h"

/// A modifier whose effect fades out over a `radius` around its center (Skewer,
/// DepthModifier).
class RadialModifier : public NodeModifier {
public:
    float getRadius() const { return _radius; }
    void setRadius(float radius) { _radius = radius; }

protected:
    RadialModifier() = default;
    /// A new autoreleased T with the center and radius (T befriends RadialModifier).
    template <class T>
    static T* createWith(const engine::Vec2& center, float radius) {
        T* modifier = engine::create<T>();
        modifier->setCenter(center);
        modifier->setRadius(radius);
        return modifier;
    }

    float _radius = 0.f;
};
