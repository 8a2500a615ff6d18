/*
 * Puts each action's whole effect in update(), which ActionInstant::step() calls with progress 1,
 * so the argument is ignored; the node actions do nothing without a target.
 */
#include "engine/actions/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {
CallFunc* CallFunc::create(std::function<void()> fn) {
    return engine::create<CallFunc>(std::move(fn));
}

bool CallFunc::init(std::function<void()> fn) {
    _fn = std::move(fn);
    return true;
}

void CallFunc::update(float) {
    // An empty function is skipped, since calling an empty std::function throws.
    if (_fn) _fn();
}

Show* Show::create() {
    return engine::create<Show>();
}

void Show::update(float) {
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() {
    return engine::create<Hide>();
}

void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

RemoveSelf* RemoveSelf::create() {
    return engine::create<RemoveSelf>();
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParent(true);
}

}  // namespace engine
