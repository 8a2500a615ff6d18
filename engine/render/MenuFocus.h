#pragma once
// Keyboard focus over the buttons of the running scene, for a desktop without touches: Tab and
// the arrow keys move a visible ring over the MenuItems a tap could press (visible, enabled, in
// an enabled menu shown in the tree), in reading order (rows from the top, each from the left);
// Return presses the focused one exactly as a tap on it would (selected, then activated).
// Nothing else takes keys from it: a swipe gate, say, stays a swipe.
//
// The focus belongs to one scene: a change of the running scene (or a focused item that is gone
// or can no longer be pressed) starts again from nothing. Main thread.

#include "engine/base/Ref.h"

namespace engine {

class DrawNode;
class MenuItem;
class Scene;

class MenuFocus {
public:
    static MenuFocus& getInstance();

    /// Moves the focus `step` items on (1) or back (-1), wrapping around; from nothing, 1
    /// focuses the first item and -1 the last. Nothing while a transition runs.
    void move(int step);
    /// Presses the focused item; false when there is none.
    bool press();
    /// The focused item, or null (an item that can no longer be pressed is dropped first).
    MenuItem* getFocused();
    /// Drops the focus and its ring.
    void reset();

private:
    MenuFocus() = default;
    void focus(MenuItem* item);

    RefPtr<MenuItem> _item;
    RefPtr<DrawNode> _ring;   // a child of _item while it is focused
    Scene* _scene = nullptr;  // observer: the scene the focus belongs to
};

}  // namespace engine
