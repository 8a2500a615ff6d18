#pragma once
#include "Classes/ui/DragListItem.h"

/// An item on a straight track 2 × halfRange long whose ends meet, like a ring: its value is
/// kept in [−halfRange, halfRange) and its view sits at center.x − value, so an item leaving
/// one end reappears at the other.
class RingHorizontalDragListItem : public DragListItem {
public:
    /// Autoreleased; the parameterless form has no view and every field 0.
    static RingHorizontalDragListItem* create();
    /// value ← center.x − view's x, then moveBy(0), which wraps it and places the view.
    static RingHorizontalDragListItem* create(engine::Node* view, const engine::Vec2& center,
                                              float halfRange);

    float getValue() override { return _value; }
    /// moveBy(point.x).
    void moveBy(const engine::Vec2& point) override;
    /// value −= dx, wrapped once each way; view's x ← center.x − value; then each modifier's
    /// moveBy(view, value) — modifiers get the new offset, not the movement.
    void moveBy(float dx) override;

    const engine::Vec2& getCenter() const { return _center; }
    void setCenter(const engine::Vec2& center) { _center = center; }
    float getHalfRange() const { return _halfRange; }
    bool init() { return true; }

protected:
    friend struct engine::Factory;
    RingHorizontalDragListItem() = default;
    /// Shared set-up of the factories: fields, initial value, then moveBy(0).
    void setup(engine::Node* view, const engine::Vec2& center, float halfRange);
    /// Steps 1–2 of a move: value −= dx, then one wrap each way.
    void advanceValue(float dx);

    engine::Vec2 _center;
    float _halfRange = 0.f;
    float _value = 0.f;
};
