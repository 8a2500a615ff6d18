#include "Classes/ui/DepthModifier.h"

#include <algorithm>
#include <cmath>

DepthModifier* DepthModifier::create() {
    return create(engine::Vec2(), 0.f);
}

DepthModifier* DepthModifier::create(const engine::Vec2& center, float radius) {
    auto* modifier = new DepthModifier();
    modifier->init();
    modifier->setCenter(center);
    modifier->_radius = radius;
    modifier->autorelease();
    return modifier;
}

void DepthModifier::moveBy(engine::Node* node, float value) {
    const float c = std::clamp(std::fabs(value - _center.x) / _radius, 0.f, 1.f);
    const float s = 1.f - c;
    node->setScale(s);
    node->setOpacity(static_cast<uint8_t>(s * 255.f));
}
