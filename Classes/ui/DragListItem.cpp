/*
 * Steps an item's modifiers in order and matches them by pointer on removal, so one added twice
 * must be removed twice.
 */
#include "Classes/ui/DragListItem.h"

#include <algorithm>

void DragListItem::update(float dt) {
    for (const auto& modifier : _modifiers) modifier->update(_view, dt);
}

void DragListItem::addModifier(NodeModifier* modifier) {
    _modifiers.emplace_back(modifier);
}

void DragListItem::removeModifier(NodeModifier* modifier) {
    const auto it = std::find_if(_modifiers.begin(), _modifiers.end(),
                                 [modifier](const auto& m) { return m.get() == modifier; });
    if (it != _modifiers.end()) _modifiers.erase(it);
}
