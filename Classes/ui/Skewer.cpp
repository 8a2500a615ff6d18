#include "Classes/ui/Skewer.h"

#include <algorithm>
#include <cmath>

Skewer* Skewer::create() {
    return create(engine::Vec2(), 0.f);
}

Skewer* Skewer::create(const engine::Vec2& center, float radius) {
    auto* skewer = new Skewer();
    skewer->init();
    skewer->setCenter(center);
    skewer->_radius = radius;
    skewer->autorelease();
    return skewer;
}

void Skewer::moveBy(engine::Node* node, float) {
    const float c = std::min(std::fabs(node->getPositionX() - _center.x) / _radius, 0.4f);
    node->setScale(1.f - c, 1.f - c);
}
