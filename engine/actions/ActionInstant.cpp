#include "engine/actions/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* action = new CallFunc();
    action->_fn = std::move(fn);
    action->autorelease();
    return action;
}

void CallFunc::update(float) {
    if (_fn) _fn();
}

Show* Show::create() {
    auto* action = new Show();
    action->autorelease();
    return action;
}

void Show::update(float) {
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() {
    auto* action = new Hide();
    action->autorelease();
    return action;
}

void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

RemoveSelf* RemoveSelf::create() {
    auto* action = new RemoveSelf();
    action->autorelease();
    return action;
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParent(true);
}

}  // namespace engine
