/*
 * Treats the stored value, not the view's position, as the truth: a move changes and wraps the
 * value, then places the view from it. Set-up and point moves both end in moveBy(float).
 */
#include "Classes/ui/RingHorizontalDragListItem.h"

#include "engine/scene/Node.h"

RingHorizontalDragListItem* RingHorizontalDragListItem::create() {
    return engine::create<RingHorizontalDragListItem>();
}

RingHorizontalDragListItem* RingHorizontalDragListItem::create(engine::Node* view,
                                                               const engine::Vec2& center,
                                                               float halfRange) {
    auto* item = create();
    item->setup(view, center, halfRange);
    return item;
}

void RingHorizontalDragListItem::setup(engine::Node* view, const engine::Vec2& center,
                                       float halfRange) {
    setView(view);
    _center = center;
    _halfRange = halfRange;
    _value = center.x - view->getPositionX();
    moveBy(0.f);
}

void RingHorizontalDragListItem::advanceValue(float dx) {
    _value -= dx;
    // With a half range of 100, value -95 and dx 10 give -105, which wraps to 95. One wrap is
    // enough only while a step is no longer than the whole track, here 200.
    if (_value >= _halfRange) _value -= 2.f * _halfRange;
    if (_value < -_halfRange) _value += 2.f * _halfRange;
}

void RingHorizontalDragListItem::moveBy(const engine::Vec2& point) {
    moveBy(point.x);
}

void RingHorizontalDragListItem::moveBy(float dx) {
    advanceValue(dx);
    _view->setPositionX(_center.x - _value);
    for (const auto& modifier : _modifiers) modifier->moveBy(_view, _value);
}
