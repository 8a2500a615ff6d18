#include "engine/actions/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {
namespace {

template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

}  // namespace

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* action = new CallFunc();
    action->_fn = std::move(fn);
    return autoreleased(action);
}

void CallFunc::update(float) {
    if (_fn) _fn();
}

Show* Show::create() {
    return autoreleased(new Show());
}

void Show::update(float) {
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}

void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParent(true);
}

}  // namespace engine
