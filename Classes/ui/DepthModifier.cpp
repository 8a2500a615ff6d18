/*
 * Scales and fades a view by its distance from the centre: 100 away with radius 400 gives scale
 * 0.75 and opacity 191.
 */
#include "Classes/ui/DepthModifier.h"

#include <algorithm>
#include <cmath>

void DepthModifier::moveBy(engine::Node* node, float value) {
    const float c = std::clamp(std::fabs(value - _center.x) / _radius, 0.f, 1.f);
    const float s = 1.f - c;
    node->setScale(s);
    node->setOpacity(static_cast<uint8_t>(s * 255.f));
}
