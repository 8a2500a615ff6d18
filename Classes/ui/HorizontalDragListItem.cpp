/*
 * Stores no offset: the view's position is the only state, so getValue measures it afresh on each
 * call.
 */
#include "Classes/ui/HorizontalDragListItem.h"

#include "engine/scene/Node.h"

HorizontalDragListItem* HorizontalDragListItem::create() {
    return create(nullptr, engine::Vec2());
}

HorizontalDragListItem* HorizontalDragListItem::create(engine::Node* view,
                                                       const engine::Vec2& center) {
    auto* item = engine::create<HorizontalDragListItem>();
    item->setView(view);
    item->_center = center;
    return item;
}

float HorizontalDragListItem::getValue() {
    // Positive when the view is left of the center: center 100 and view 70 give 30, and moveBy(10)
    // lowers that to 20.
    return _center.x - _view->getPositionX();
}

void HorizontalDragListItem::moveBy(const engine::Vec2& point) {
    moveBy(point.x);
    for (const auto& modifier : _modifiers) modifier->moveBy(_view, point);
}

void HorizontalDragListItem::moveBy(float dx) {
    _view->setPositionX(_view->getPositionX() + dx);
    for (const auto& modifier : _modifiers) modifier->moveBy(_view, dx);
}
