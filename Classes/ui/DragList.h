#pragma once
// The snapping carousel. It owns an ordered set of items (DragListItem), moves them together
// while a finger drags, and when the finger lifts picks the item nearest to the centre and
// eases the whole set, a quarter of the remaining distance per frame, until that item rests
// within 0.1 point of the centre ("snapped"). Buttons can drive it too (next, previous, index).
//
// The list knows nothing of touches or frames by itself: the owner forwards its touch events
// in its own node coordinates and calls update() every frame. Main thread only.
//
// On an empty list there is no selection: getSelectedItem() answers null without calling back,
// shouldSnap() answers false with value 0, update() only steps the items, and the navigation
// calls do nothing.

#include <functional>
#include <vector>

#include "Classes/ui/DragListItem.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

class DragList : public engine::Ref {
public:
    using Callback = std::function<void()>;

    /// Autoreleased; the owner retains it. Starts easing with no selection: its first frame
    /// selects the nearest item and eases it to the centre.
    static DragList* create();
    bool init() { return true; }

    /// Called when the selected item comes to rest at the centre.
    void setSnapCallback(Callback callback) { _snapCallback = std::move(callback); }
    /// Called when the list leaves a rest position: once per drag that moves it (on the first
    /// frame after the movement), and on every gotoItemIndex.
    void setUnSnapCallback(Callback callback) { _unSnapCallback = std::move(callback); }
    /// Called every time the selected item is (re)determined.
    void setSelectionChangedCallback(Callback callback) {
        _selectionChangedCallback = std::move(callback);
    }

    /// Appends and retains `item`; items are released with the list.
    void addItem(DragListItem* item) { _items.emplace_back(item); }
    const std::vector<engine::RefPtr<DragListItem>>& getItems() const { return _items; }

    /// gotoNextItem / gotoPrevItem wrap around the ends.
    void setInfiniteLooping(bool looping) { _infiniteLooping = looping; }
    bool isSnapped() const { return _snapped; }

    // --- Touches, in the owner's node coordinates ---------------------------------------------
    void onTouchBegan(const engine::Vec2& point);
    /// Moves every item by the movement since the last touch; a movement of at most one point
    /// in x does not unsnap a resting list.
    void onTouchMoved(const engine::Vec2& point);
    /// Selects the item nearest to the centre (no fling: the release point only decides that).
    void onTouchEnded(const engine::Vec2& point);

    /// One frame: steps the items, eases towards or snaps the selected item, and reports the
    /// start of a drag's movement.
    virtual void update(float dt);

    // --- Navigation ---------------------------------------------------------------------------
    /// Selects item i (below 0 means the last one; otherwise i modulo the count) and eases it in.
    void gotoItemIndex(int index);
    /// The next item; past the last one only with infinite looping (then item 0).
    void gotoNextItem();
    /// The previous item; before item 0 only with infinite looping (then the last one).
    void gotoPrevItem();

    /// The selected item; when none is set, selects the nearest one (and calls back).
    DragListItem* getSelectedItem();
    int getSelectedIndex() const { return _selectedIndex; }
    /// Index of `item` in the list, or −1.
    int getItemIndex(const DragListItem* item) const;
    /// The item with the smallest |value|; ties go to the earlier item. Null when empty.
    DragListItem* getNearestItem() const;
    /// The item whose view's x is nearest to `x`; ties go to the earlier item. Null when empty.
    DragListItem* getNearestItem(float x) const;
    bool isFirstItem() const { return _selectedIndex == 0; }
    bool isLastItem() const { return _selectedIndex + 1 == static_cast<int>(_items.size()); }

    void moveItemsBy(float dx);
    void moveItemsBy(const engine::Vec2& delta);

    /// Stores the selected item's value in `value`; answers |value| < 0.1.
    bool shouldSnap(float& value);
    bool shouldSnap();

protected:
    friend struct engine::Factory;
    DragList() = default;

private:
    void select(DragListItem* item);

    Callback _snapCallback;
    Callback _unSnapCallback;
    Callback _selectionChangedCallback;
    std::vector<engine::RefPtr<DragListItem>> _items;
    DragListItem* _selectedItem = nullptr;  // one of _items, which keep it alive
    int _selectedIndex = -1;
    engine::Vec2 _lastTouch;
    engine::Vec2 _touchDelta;
    bool _dragging = false;
    bool _snapped = false;
    bool _unSnapNotified = false;
    bool _infiniteLooping = false;
};
