/*
 * Places a view on a flattened loop seen from the front. The value chooses the straight band or
 * one of two mirrored turns, and the resulting offset is subtracted from the centre's x.
 */
#include "Classes/ui/EllipticalDragListItem.h"

#include <cmath>
#include <numbers>

#include "engine/scene/Node.h"

namespace {
constexpr int FRONT_Z = 2;
constexpr int TURN_Z = 1;

void setZ(engine::Node* view, int z) {
    if (view->getLocalZOrder() != z) view->setLocalZOrder(z);
}
}  // namespace

EllipticalDragListItem* EllipticalDragListItem::create() {
    return engine::create<EllipticalDragListItem>();
}

EllipticalDragListItem* EllipticalDragListItem::create(engine::Node* view,
                                                       const engine::Vec2& center, float halfRange,
                                                       float frontHalfWidth, float turnRadius) {
    auto* item = create();
    // Set before setup(): with both fields still 0, any value of a point or more would count as a
    // turn.
    item->_frontHalfWidth = frontHalfWidth;
    item->_turnRadius = turnRadius;
    item->setup(view, center, halfRange);
    return item;
}

void EllipticalDragListItem::moveBy(float dx) {
    advanceValue(dx);
    const double a = _frontHalfWidth;
    const double g = _turnRadius;
    const double d = std::trunc(_value);
    float offset = 0.f;
    if (d > a) {
        setZ(_view, TURN_Z);
        const double theta = (d - a) / g;
        const bool shown = theta < std::numbers::pi;
        // Starts at the band's end and returns to the centre: with a 300 and g 100, d 300 gives
        // 300, d 457 about 150, and near 614 it reaches 0.
        offset = shown ? static_cast<float>(a / 2 * std::cos(theta) + a / 2) : 0.f;
        _view->setVisible(shown);
    } else if (d < -a) {
        setZ(_view, TURN_Z);
        const double theta = (d + a) / g;
        const bool shown = theta > -std::numbers::pi;
        offset = shown ? static_cast<float>(-a / 2 * std::cos(theta) - a / 2) : 0.f;
        _view->setVisible(shown);
    } else {
        setZ(_view, FRONT_Z);
        offset = static_cast<float>(d);
    }
    _view->setPositionX(_center.x - offset);
    // Modifiers get the distance along the loop, not the screen offset, so it keeps growing
    // through a turn while x comes back.
    for (const auto& modifier : _modifiers) modifier->moveBy(_view, _value);
}
