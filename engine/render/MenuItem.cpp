#include "engine/render/MenuItem.h"

namespace engine {

MenuItem* MenuItem::create(Callback callback) {
    auto* item = engine::create<MenuItem>();
    item->_callback = std::move(callback);
    return item;
}

bool MenuItem::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove this item (or the whole screen); keep it alive until done.
    RefPtr<MenuItem> keep(this);
    _callback(this);
}

void MenuItem::selected() {
    _selected = true;
}
void MenuItem::unselected() {
    _selected = false;
}

void MenuItem::setEnabled(bool enabled) {
    _enabled = enabled;
    if (!enabled && _selected) unselected();
}

Rect MenuItem::rect() const {
    return getBoundingBox();
}

}  // namespace engine
