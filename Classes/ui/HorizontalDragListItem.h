#pragma once
#include "Classes/ui/DragListItem.h"

/// An item on a straight horizontal track without ends: value = center.x − view's x.
class HorizontalDragListItem : public DragListItem {
public:
    /// Autoreleased; the parameterless form has no view and a zero center.
    static HorizontalDragListItem* create();
    static HorizontalDragListItem* create(engine::Node* view, const engine::Vec2& center);

    float getValue() override;
    /// moveBy(point.x), then each modifier's moveBy(view, point).
    void moveBy(const engine::Vec2& point) override;
    /// view's x += dx, then each modifier's moveBy(view, dx).
    void moveBy(float dx) override;

    const engine::Vec2& getCenter() const { return _center; }
    void setCenter(const engine::Vec2& center) { _center = center; }
    bool init() { return true; }

private:
    friend struct engine::Factory;
    HorizontalDragListItem() = default;
    engine::Vec2 _center;
};
