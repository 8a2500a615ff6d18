/*
 * Moves a row of items with the finger and brings the selected one to rest at the centre. The
 * touch handlers shift the items and set flags; update() reads those flags each frame, easing
 * while no finger is down and reporting snap and unsnap. _snapped ends the easing and is cleared
 * by a large enough drag or by gotoItemIndex(). A null _selectedItem means the choice is open, and
 * getSelectedItem() then settles it on the nearest item.
 */
#include "Classes/ui/DragList.h"

#include <cmath>

namespace {
constexpr float SNAP_DISTANCE = 0.1f;  // points from the centre that count as "at rest"
constexpr float EASE_FACTOR = 0.25f;   // share of the remaining distance covered per frame
constexpr float JITTER = 1.f;          // touch movement in x that does not unsnap

void call(const DragList::Callback& callback) {
    if (callback) callback();
}
}  // namespace

DragList* DragList::create() { return engine::create<DragList>(); }

void DragList::select(DragListItem* item) {
    _selectedItem = item;
    _selectedIndex = getItemIndex(item);
    // Called last, so the callback already sees the new item and index.
    call(_selectionChangedCallback);
}

DragListItem* DragList::getSelectedItem() {
    if (!_selectedItem && !_items.empty()) select(getNearestItem());
    return _selectedItem;
}

int DragList::getItemIndex(const DragListItem* item) const {
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].get() == item) return static_cast<int>(i);
    }
    return -1;
}

DragListItem* DragList::getNearestItem() const {
    DragListItem* nearest = nullptr;
    float best = 0.f;
    for (const auto& item : _items) {
        const float distance = std::fabs(item->getValue());
        if (!nearest || distance < best) {
            nearest = item.get();
            best = distance;
        }
    }
    return nearest;
}

DragListItem* DragList::getNearestItem(float x) const {
    DragListItem* nearest = nullptr;
    float best = 0.f;
    for (const auto& item : _items) {
        const float distance = std::fabs(item->getView()->getPositionX() - x);
        if (!nearest || distance < best) {
            nearest = item.get();
            best = distance;
        }
    }
    return nearest;
}

void DragList::moveItemsBy(float dx) {
    for (const auto& item : _items) item->moveBy(dx);
}

void DragList::moveItemsBy(const engine::Vec2& delta) {
    for (const auto& item : _items) item->moveBy(delta);
}

bool DragList::shouldSnap(float& value) {
    DragListItem* item = getSelectedItem();
    value = item ? item->getValue() : 0.f;
    return item && std::fabs(value) < SNAP_DISTANCE;
}

bool DragList::shouldSnap() {
    float value = 0.f;
    return shouldSnap(value);
}

void DragList::onTouchBegan(const engine::Vec2& point) {
    _dragging = true;
    // Must come before the selection is cleared, because it measures the selected item. A list
    // still easing but already within the snap distance counts as resting.
    if (!_snapped) _snapped = shouldSnap();
    _selectedItem = nullptr;
    _touchDelta = engine::Vec2();
    _lastTouch = point;
}

void DragList::onTouchMoved(const engine::Vec2& point) {
    _touchDelta = point - _lastTouch;
    if (std::fabs(_touchDelta.x) > JITTER) _snapped = false;
    _lastTouch = point;
    moveItemsBy(_touchDelta);
}

void DragList::onTouchEnded(const engine::Vec2&) {
    _dragging = false;
    if (!_items.empty()) select(getNearestItem());
}

void DragList::update(float dt) {
    for (const auto& item : _items) item->update(dt);
    if (!_dragging && !_snapped) {
        float value = 0.f;
        // Besides testing, this fills value for the easing step and, through getSelectedItem(),
        // makes a selection when there is none. After it, _selectedItem is null only for an empty
        // list.
        if (shouldSnap(value)) {
            _snapped = true;
            // Arms the unsnap report again for the next drag.
            _unSnapNotified = false;
            call(_snapCallback);
        } else if (_selectedItem) {
            // A positive value means the item lies left of the centre, and moving right lowers it,
            // so the sign fits as it is. From 40 the set moves 10, leaving 30, then 7.5, leaving
            // 22.5.
            moveItemsBy(EASE_FACTOR * value);
        }
    }
    // A touch move only clears _snapped; the report waits for this frame, and the flag holds back
    // repeats until the list has snapped again.
    if (_dragging && !_snapped && !_unSnapNotified) {
        _unSnapNotified = true;
        call(_unSnapCallback);
    }
}

void DragList::gotoItemIndex(int index) {
    if (_items.empty()) return;
    call(_unSnapCallback);
    const int n = static_cast<int>(_items.size());
    // With 5 items, -1 becomes 4 and 5 wraps to 0. gotoNextItem() and gotoPrevItem() rely on this
    // when looping and pass their index on unwrapped.
    if (index < 0) index = n - 1;
    _selectedIndex = index % n;
    _selectedItem = _items[_selectedIndex].get();
    call(_selectionChangedCallback);
    // Lets the next update() ease again even if the list was at rest.
    _snapped = false;
}

void DragList::gotoNextItem() {
    if (_items.empty()) return;
    if (_infiniteLooping || _selectedIndex + 1 < static_cast<int>(_items.size())) {
        gotoItemIndex(_selectedIndex + 1);
    }
}

void DragList::gotoPrevItem() {
    if (_items.empty()) return;
    if (_infiniteLooping || _selectedIndex - 1 >= 0) gotoItemIndex(_selectedIndex - 1);
}
