/*
 * Forwards only the x part of a point move and leaves the per-frame step empty.
 */
#include "Classes/ui/NodeModifier.h"

float NodeModifier::getValue(engine::Node* node) {
    return _center.x - node->getPositionX();
}

void NodeModifier::moveBy(engine::Node* node, const engine::Vec2& point) {
    moveBy(node, point.x);
}

void NodeModifier::update(engine::Node*, float) {}
