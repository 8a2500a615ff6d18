#pragma once
// A container that hands touches to the MenuItems among its direct children. Like a plain
// node it places its children from its lower-left corner (anchor (0, 0)); its content size
// starts as the visible size.
//
// Touches (one at a time, scene-graph priority, swallowed when claimed): a touch that begins
// on a visible, enabled item while the menu and all its ancestors are visible and the menu is
// enabled is claimed and selects the item (the top-most item when items overlap). While the
// finger moves the item is selected exactly when the finger is on it; when the finger lifts
// on it the item is unselected and activated. Lifting elsewhere, or a cancelled touch, only
// unselects it. Touches that begin elsewhere are left to other listeners.

#include <initializer_list>
#include <vector>

#include "engine/render/MenuItem.h"
#include "engine/scene/Node.h"

namespace engine {

class Menu : public Node {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    /// The menu and all its ancestors are visible.
    bool isShownInTree() const;

    void onExit() override;

protected:
    friend struct Factory;
    Menu() = default;
    ~Menu() override = default;

private:
    MenuItem* itemForTouch(const Vec2& worldLocation) const;

    bool _enabled = true;
    RefPtr<MenuItem> _selectedItem;  // shown pressed
    RefPtr<MenuItem> _pressedItem;   // where the claimed touch began
};

}  // namespace engine
