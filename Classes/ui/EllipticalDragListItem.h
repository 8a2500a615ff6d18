#pragma once
#include "Classes/ui/RingHorizontalDragListItem.h"

/// An item on a loop: a straight front band of half width `frontHalfWidth` (z-order 2) whose
/// ends turn back towards the centre behind it (z-order 1) on half circles of radius
/// `turnRadius`; past a turn distance of π × turnRadius the view is hidden at the centre line.
/// The value wraps as on the ring; modifiers get the offset along the loop.
class EllipticalDragListItem : public RingHorizontalDragListItem {
public:
    /// Autoreleased; the parameterless form has no view and every field 0.
    static EllipticalDragListItem* create();
    /// Same set-up as the ring item, with the two extra fields set before the first move.
    static EllipticalDragListItem* create(engine::Node* view, const engine::Vec2& center,
                                          float halfRange, float frontHalfWidth, float turnRadius);

    void moveBy(float dx) override;
    using RingHorizontalDragListItem::moveBy;

    float getFrontHalfWidth() const { return _frontHalfWidth; }
    float getTurnRadius() const { return _turnRadius; }

private:
    friend struct engine::Factory;
    EllipticalDragListItem() = default;
    float _frontHalfWidth = 0.f;
    float _turnRadius = 0.f;
};
