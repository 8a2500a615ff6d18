#pragma once
// A pressable item of a Menu. Placed by its centre (anchor (0.5, 0.5)). The menu selects it
// while a finger that began on it is on it, and activates it when that finger lifts on it.
// A disabled item is neither selected nor activated.

#include <functional>

#include "engine/scene/Node.h"

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    /// An item without a picture (its content size decides where it can be pressed).
    static MenuItem* create(Callback callback = nullptr);
    bool init() override;

    void setCallback(Callback callback) { _callback = std::move(callback); }
    /// Calls the callback with this item when enabled.
    virtual void activate();
    /// The finger is on the item / left it (or lifted).
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return _selected; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    /// The pressable area: the content rectangle in the parent's space.
    Rect rect() const;

protected:
    friend struct Factory;
    MenuItem() = default;
    ~MenuItem() override = default;

    Callback _callback;
    bool _selected = false;
    bool _enabled = true;
};

}  // namespace engine
