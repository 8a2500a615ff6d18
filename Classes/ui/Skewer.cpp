/*
 * Sets the scale outright, so repeated moves never compound: distance 50, radius 200 gives 0.75.
 */
#include "Classes/ui/Skewer.h"

#include <algorithm>
#include <cmath>

void Skewer::moveBy(engine::Node* node, float) {
    const float c = std::min(std::fabs(node->getPositionX() - _center.x) / _radius, 0.4f);
    node->setScale(1.f - c, 1.f - c);
}
