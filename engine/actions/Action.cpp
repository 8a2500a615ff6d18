/*
 * Keeps the clock and the lifetime of actions: a step adds the frame time to the elapsed time,
 * turns it into progress and hands that to update(). Starting an action resets its clock or done
 * flag, so one object can run again and again. A null target means "not running"; the composites
 * rely on that to see which children still run and whether they were stopped in the middle of a
 * step.
 */
#include "engine/actions/Action.h"

#include <algorithm>

#include "engine/base/Assert.h"
#include "engine/base/Scheduler.h"

namespace engine {

// --- Action ---------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    _target = target;
}
void Action::stop() {
    _target = nullptr;
}
void Action::update(float) {}
bool Action::isDone() const {
    return true;
}

// --- ActionInterval -------------------------------------------------------------------------

bool ActionInterval::init(float duration) {
    _duration = std::max(duration, 0.f);
    _elapsed = 0.f;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.f;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    // Asking isDone() first keeps a zero duration away from the division and lands the last update
    // on exactly 1; 0.5 s into a 2 s action gives 0.25.
    update(isDone() ? 1.f : std::clamp(_elapsed / _duration, 0.f, 1.f));
}

bool ActionInterval::isDone() const {
    // The tolerance lets a sum of float frame times that ends a hair short of the duration count
    // as done.
    return static_cast<double>(_elapsed) + Scheduler::TIME_EPSILON >= _duration;
}

float ActionInterval::getOverflow() const {
    return std::max(0.f, _elapsed - _duration);
}

// --- ActionInstant --------------------------------------------------------------------------

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    // Set before update(), so code called from there already sees the action as done.
    _done = true;
    update(1.f);
}

bool ActionInstant::isDone() const {
    return _done;
}

// --- CompositeAction ------------------------------------------------------------------------

void CompositeAction::setActions(const std::vector<FiniteTimeAction*>& actions) {
    _actions.clear();
    for (FiniteTimeAction* action : actions) {
        ENGINE_ASSERT(action, "a composite action was given a null action");
        _actions.emplace_back(action);
    }
}

void CompositeAction::stop() {
    // Children without a target were never started or have already been stopped, so they are
    // passed over.
    for (FiniteTimeAction* action : _actions)
        if (action->getTarget()) action->stop();
    ActionInterval::stop();
}

// --- RepeatForever --------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return engine::create<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action) {
    ENGINE_ASSERT(action, "RepeatForever: null action");
    ActionInterval::init(action->getDuration());
    _inner = setInner(action);
    return true;
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

// With a 0.5 s inner action, a step of 1.2 s ends one round with 0.7 s over, a second with 0.2 s
// over, and leaves the third 0.2 s in.
void RepeatForever::step(float dt) {
    _elapsed += dt;
    float remaining = dt;
    for (;;) {
        _inner->step(remaining);
        if (!_target) return;  // stopped from inside the inner action
        if (!_inner->isDone()) return;
        // Must be read before the restart, which sets the inner elapsed time back to 0.
        remaining = _inner->getOverflow();
        _inner->stop();
        _inner->startWithTarget(_target);
        // A round without duration runs once per frame, not endlessly within one.
        if (remaining <= 0.f || _inner->getDuration() <= 0.f) return;
    }
}

}  // namespace engine
