/*
 * Keeps one keyboard-focused menu item for the running scene and draws a ring around it. A move
 * gathers the scene's pressable items afresh, sorts them by world position and steps from the
 * current one, so no item list is kept between calls. Both moving and pressing go through
 * getFocused, which first drops a focus whose scene or item no longer qualifies. The ring is a
 * child of the focused item, so it follows the item's transform.
 */
#include "engine/render/MenuFocus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/DrawNode.h"
#include "engine/render/Menu.h"
#include "engine/render/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"

namespace engine {

namespace {

constexpr float ROW = 48.f;         // design units: centres closer in height share a row
constexpr float RING_WIDTH = 8.f;   // design units
constexpr float RING_MARGIN = 6.f;  // around the item's box
constexpr int RING_Z = 1000;        // above the item's own picture

// An item whose parent is not a Menu fails the cast and is never offered, whatever its own state.
bool pressable(MenuItem* item) {
    auto* menu = dynamic_cast<Menu*>(item->getParent());
    return menu && item->isVisible() && item->isEnabled() && menu->isEnabled() &&
           menu->isShownInTree();
}

void collect(Node* node, std::vector<MenuItem*>& items) {
    for (Node* child : node->getChildren()) {
        if (auto* item = dynamic_cast<MenuItem*>(child); item && pressable(item))
            items.push_back(item);
        // Descends whether or not the child was taken, since menus can sit at any depth.
        collect(child, items);
    }
}

Vec2 centreOf(const MenuItem* item) {
    const Size size = item->getContentSize();
    return item->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
}

// The pressable items of `scene` in reading order: rows from the top, each from the left.
std::vector<MenuItem*> itemsOf(Scene* scene) {
    std::vector<MenuItem*> items;
    collect(scene, items);
    std::stable_sort(items.begin(), items.end(), [](const MenuItem* a, const MenuItem* b) {
        const Vec2 p = centreOf(a), q = centreOf(b);
        // World y grows upwards, so the larger y comes first. Centres at 300 and 260 are 40 apart
        // and go by x; a gap of exactly 48 already separates rows.
        if (std::fabs(p.y - q.y) >= ROW) return p.y > q.y;
        return p.x < q.x;
    });
    return items;
}

}  // namespace

MenuFocus& MenuFocus::getInstance() {
    static MenuFocus instance;
    return instance;
}

MenuItem* MenuFocus::getFocused() {
    Scene* running = SceneManager::getInstance().getRunningScene();
    if (_item && (running != _scene || !pressable(_item.get()))) reset();
    return _item.get();
}

void MenuFocus::move(int step) {
    Scene* running = SceneManager::getInstance().getRunningScene();
    if (!running || dynamic_cast<TransitionScene*>(running) || step == 0) return;
    MenuItem* current = getFocused();
    const std::vector<MenuItem*> items = itemsOf(running);
    if (items.empty()) return;
    const auto at = std::find(items.begin(), items.end(), current);
    const int count = static_cast<int>(items.size());
    int index = at == items.end() ? (step > 0 ? 0 : count - 1)
                                  : static_cast<int>(at - items.begin()) + step;
    // C++ remainders keep the sign: with 5 items, -1 % 5 is -1, and adding 5 gives index 4, the
    // last.
    index = ((index % count) + count) % count;
    // focus() does not record the scene; without this the next getFocused would reset the new
    // focus.
    _scene = running;
    focus(items[static_cast<size_t>(index)]);
}

bool MenuFocus::press() {
    // Holds its own reference, as the callback may move or reset the focus.
    RefPtr<MenuItem> item = getFocused();
    if (!item) return false;
    item->selected();
    item->unselected();
    item->activate();
    return true;
}

void MenuFocus::reset() {
    if (_ring) _ring->removeFromParent();
    _ring = nullptr;
    _item = nullptr;
    _scene = nullptr;
}

void MenuFocus::focus(MenuItem* item) {
    // Must precede the reassignment of _ring, or the old ring would stay on the previous item.
    if (_ring) _ring->removeFromParent();
    _item = item;
    _ring = DrawNode::create();
    const Size size = item->getContentSize();
    // Corners are in the item's own space: a 100 x 40 item gets a ring from (-6, -6) to (106, 46).
    const Vec2 low(-RING_MARGIN, -RING_MARGIN);
    const Vec2 high(size.width + RING_MARGIN, size.height + RING_MARGIN);
    const Vec2 corners[4] = {low, {high.x, low.y}, high, {low.x, high.y}};
    // A white ring with a dark edge, seen on light and dark pictures alike.
    for (const auto& [radius, colour] :
         {std::pair{RING_WIDTH, Color4F{0.1f, 0.1f, 0.2f, 0.8f}},
          std::pair{RING_WIDTH * 0.55f, Color4F{1.f, 1.f, 1.f, 1.f}}})
        for (int i = 0; i < 4; ++i)
            _ring->drawSegment(corners[i], corners[(i + 1) % 4], radius, colour);
    item->addChild(_ring.get(), RING_Z);
}

}  // namespace engine
