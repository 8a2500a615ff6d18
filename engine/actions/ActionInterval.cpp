/*
 * Moves, scales, turns and fades nodes over time, and runs such actions in a row or side by side.
 * The create functions store the goal; startWithTarget prepares the run from the node's state at
 * that moment, and update(t) sets the value for progress t. Sequence and Spawn instead override
 * step to pass time on to their children, stopping a child once it is done. When an easing wrapper
 * drives them by progress, their update turns that progress back into a time step.
 */
#include "engine/actions/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Assert.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// A new autoreleased timed action of `duration` seconds (the create functions fill in the rest).
template <class T>
T* timed(float duration) {
    return engine::create<T>(duration);
}

// Time of the last step that `action` did not use: an instant action uses none of it.
float leftover(const FiniteTimeAction* action, float stepped) {
    // A child of 0.3 s whose first step is 0.5 s leaves 0.2 s; an instant action leaves the whole
    // 0.5 s.
    if (const auto* interval = dynamic_cast<const ActionInterval*>(action))
        return interval->getOverflow();
    return stepped;
}

// Steps a composite action forward to progress t (easing wrappers drive it this way).
void advanceTo(ActionInterval& action, float t) {
    // With a duration of 2 s, 0.6 s elapsed and t = 0.5, delta is 0.4 s. A curve that dips back
    // gives a negative delta, which is skipped because children are not stepped backwards.
    const float delta = t * action.getDuration() - action.getElapsed();
    // At t = 1 a step of zero length is still made while the action is not done: a sequence of
    // total duration 0 never gets a positive delta, yet its children must run.
    if (delta > 0.f || (t >= 1.f && !action.isDone())) action.step(std::max(delta, 0.f));
}

}  // namespace

// --- MoveBy / MoveTo ------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = timed<MoveBy>(duration);
    action->_delta = delta;
    return action;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previousOffset = Vec2();
}

// Adds only the difference from the previous step, so position changes made by others survive.
// With a delta of 100 and progress going from 0.25 to 0.5, the offset grows from 25 to 50 and 25
// is added.
void MoveBy::update(float t) {
    if (!_target) return;
    const Vec2 offset = _delta * t;
    _target->setPosition(_target->getPosition() + (offset - _previousOffset));
    _previousOffset = offset;
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = timed<MoveTo>(duration);
    action->_end = position;
    return action;
}

// The distance is measured at the start, so in a sequence it counts from where the earlier steps
// left the node.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    _delta = _end - target->getPosition();
}

// --- ScaleTo --------------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = timed<ScaleTo>(duration);
    action->_endX = scaleX;
    action->_endY = scaleY;
    return action;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void ScaleTo::update(float t) {
    if (_target) _target->setScale(_startX + _deltaX * t, _startY + _deltaY * t);
}

// --- RotateTo / RotateBy --------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* action = timed<RotateTo>(duration);
    action->_to = degrees;
    return action;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // The short way round: a turn of at most half a circle either way.
    _delta = std::fmod(_to - _start, 360.f);
    // From 350 to 10 degrees fmod leaves -340, which becomes +20, so the turn ends at 370 rather
    // than 10. A difference of exactly 180 keeps its sign.
    if (_delta > 180.f) _delta -= 360.f;
    if (_delta < -180.f) _delta += 360.f;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* action = timed<RotateBy>(duration);
    action->_delta = deltaDegrees;
    return action;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

// --- Fades ----------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = timed<FadeTo>(duration);
    action->_to = opacity;
    return action;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    const float value = _from + (static_cast<float>(_to) - _from) * t;
    // Progress past 1 would leave the byte range: from 200 to 255, t = 1.2 gives 266, which the
    // cast alone would wrap to 10; the clamp holds it at 255.
    _target->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
}

// Fades from the node's current opacity, not from 0, so a node already at 255 shows no change.
FadeIn* FadeIn::create(float duration) {
    auto* action = timed<FadeIn>(duration);
    action->_to = 255;
    return action;
}

FadeOut* FadeOut::create(float duration) {
    auto* action = timed<FadeOut>(duration);
    action->_to = 0;
    return action;
}

DelayTime* DelayTime::create(float duration) {
    return timed<DelayTime>(duration);
}

// --- Sequence -------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    float duration = 0.f;
    for (const FiniteTimeAction* action : actions) duration += action ? action->getDuration() : 0.f;
    auto* sequence = timed<Sequence>(duration);
    sequence->setActions(actions);
    return sequence;
}

// Only the first child starts now; each later one starts when its turn comes and sees the node as
// it is then. An empty sequence is done at once.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    if (!_actions.empty()) _actions[0]->startWithTarget(target);
}

// With fresh children of 0.3 s and 0.5 s, a step of 0.4 s finishes the first, then starts the
// second and gives it 0.1 s in the same call.
void Sequence::step(float dt) {
    _elapsed += dt;
    float remaining = dt;
    while (_current < _actions.size()) {
        FiniteTimeAction* action = _actions[_current];
        action->step(remaining);
        if (!_target) return;  // stopped from inside the step
        if (!action->isDone()) return;
        // The time the finished step did not use goes to the next one; an instant action
        // that follows runs in this same frame.
        remaining = leftover(action, remaining);
        action->stop();
        if (++_current < _actions.size()) _actions[_current]->startWithTarget(_target);
    }
}

void Sequence::update(float t) {
    advanceTo(*this, t);
}

// Counts finished children rather than elapsed time, so a trailing instant action must have run
// before the sequence is done.
bool Sequence::isDone() const {
    return _current >= _actions.size();
}

// --- Spawn ----------------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    float duration = 0.f;
    for (const FiniteTimeAction* action : actions)
        duration = std::max(duration, action ? action->getDuration() : 0.f);
    auto* spawn = timed<Spawn>(duration);
    spawn->setActions(actions);
    return spawn;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (FiniteTimeAction* action : _actions) action->startWithTarget(target);
}

void Spawn::step(float dt) {
    _elapsed += dt;
    for (FiniteTimeAction* action : _actions) {
        if (!action->getTarget()) continue;  // finished earlier
        action->step(dt);
        // A child's step may stop the whole spawn; the remaining children must then not be
        // stepped.
        if (!_target) return;
        if (action->isDone()) action->stop();
    }
}

void Spawn::update(float t) {
    advanceTo(*this, t);
}

// Relies on stop() clearing a child's target. With no children it is true at once.
bool Spawn::isDone() const {
    return std::none_of(_actions.begin(), _actions.end(),
                        [](const FiniteTimeAction* a) { return a->getTarget() != nullptr; });
}

}  // namespace engine
