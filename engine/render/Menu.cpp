/*
 * Turns touches into presses of the menu's items. init() registers one listener whose callbacks
 * share two members: _pressedItem is the item where the claimed touch began, and _selectedItem is
 * that same item while the finger is on it, otherwise null. Beginning, moving and ending each
 * repeat the hit test through itemForTouch, so a press follows the current state of the items.
 */
#include "engine/render/Menu.h"

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/MenuItem.h"
#include "engine/scene/SceneManager.h"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = engine::create<Menu>();
    for (MenuItem* item : items) menu->addChild(item);
    return menu;
}

bool Menu::init() {
    setAnchorPoint(Vec2());
    setContentSize(SceneManager::getInstance().getVisibleSize());

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* touch, Event*) {
        // A press already in progress makes the menu refuse a second finger.
        if (_pressedItem || !_enabled || !isShownInTree()) return false;
        _pressedItem = itemForTouch(touch->getLocation());
        if (!_pressedItem) return false;
        _selectedItem = _pressedItem;
        _selectedItem->selected();
        return true;
    };
    listener->onTouchMoved = [this](Touch* touch, Event*) {
        if (!_pressedItem) return;
        // An item hidden, disabled or covered by another during the press no longer matches, so it
        // is unselected here and not activated on lifting.
        const bool onIt = itemForTouch(touch->getLocation()) == _pressedItem;
        if (onIt && !_selectedItem) {
            _selectedItem = _pressedItem;
            _selectedItem->selected();
        } else if (!onIt && _selectedItem) {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
    };
    listener->onTouchEnded = [this](Touch* touch, Event*) {
        if (!_pressedItem) return;
        // This reference keeps the item alive while activate() runs, even if that removes it from
        // the menu. The press is cleared first, so a new one can begin from there.
        RefPtr<MenuItem> item = _pressedItem;
        const bool onIt = itemForTouch(touch->getLocation()) == item.get();
        if (_selectedItem) _selectedItem->unselected();
        _selectedItem = nullptr;
        _pressedItem = nullptr;
        if (onIt) item->activate();
    };
    listener->onTouchCancelled = [this](Touch*, Event*) {
        if (_selectedItem) _selectedItem->unselected();
        _selectedItem = nullptr;
        _pressedItem = nullptr;
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

MenuItem* Menu::itemForTouch(const Vec2& worldLocation) const {
    // Converted once, because the item rectangles are compared in the menu's own space.
    const Vec2 local = convertToNodeSpace(worldLocation);
    const std::vector<Node*>& children = getChildren();
    // Top-most first: the children drawn last.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local))
            return item;
    }
    return nullptr;
}

bool Menu::isShownInTree() const {
    // Starts at the menu itself; a single hidden ancestor is enough to refuse touches.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

void Menu::onExit() {
    // Leaving in mid-press would otherwise keep the item selected, and a remaining _pressedItem
    // would block the next touch.
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = nullptr;
    _pressedItem = nullptr;
    Node::onExit();
}

}  // namespace engine
