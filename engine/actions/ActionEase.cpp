/*
 * Bends the progress of an inner action: the wrapper runs its own clock through
 * ActionInterval::step(), and update() passes the eased value to the inner action's update(). The
 * wrapper starts the inner action but does not step it. Each subclass supplies the curve in
 * ease().
 */
#include "engine/actions/ActionEase.h"

#include <cmath>
#include <numbers>

#include "engine/base/Assert.h"

namespace engine {
namespace {

constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

}  // namespace

bool ActionEase::init(ActionInterval* inner) {
    ENGINE_ASSERT(inner, "easing: null inner action");
    // The duration is copied here, so changing the inner action's duration later does not alter
    // the wrapper's.
    ActionInterval::init(inner->getDuration());
    _inner = setInner(inner);
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::update(float t) {
    _inner->update(ease(t));
}

EaseIn* EaseIn::create(ActionInterval* inner, float rate) {
    auto* action = createOver<EaseIn>(inner);
    action->_rate = rate;
    return action;
}

float EaseIn::ease(float t) const {
    return std::pow(t, _rate);
}

EaseOut* EaseOut::create(ActionInterval* inner, float rate) {
    auto* action = createOver<EaseOut>(inner);
    action->_rate = rate;
    return action;
}

float EaseOut::ease(float t) const {
    return std::pow(t, 1.f / _rate);
}

EaseInOut* EaseInOut::create(ActionInterval* inner, float rate) {
    auto* action = createOver<EaseInOut>(inner);
    action->_rate = rate;
    return action;
}

float EaseInOut::ease(float t) const {
    // The halves meet at 0.5; with rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    if (t < 0.5f) return 0.5f * std::pow(2.f * t, _rate);
    return 1.f - 0.5f * std::pow(2.f - 2.f * t, _rate);
}

EaseElasticIn* EaseElasticIn::create(ActionInterval* inner, float period) {
    auto* action = createOver<EaseElasticIn>(inner);
    action->_period = period;
    return action;
}

float EaseElasticIn::ease(float t) const {
    if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
    const float s = _period / 4.f;
    // The shift of a quarter period puts the sine at its trough when u = 0, so the curve arrives
    // at 1.
    const float u = t - 1.f;
    return -std::pow(2.f, 10.f * u) * std::sin((u - s) * kTwoPi / _period);
}

EaseElasticOut* EaseElasticOut::create(ActionInterval* inner, float period) {
    auto* action = createOver<EaseElasticOut>(inner);
    action->_period = period;
    return action;
}

float EaseElasticOut::ease(float t) const {
    if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
    const float s = _period / 4.f;
    // Overshoots on the way: with period 0.3, t = 0.15 gives about 1.35, so inner actions must
    // cope with progress above 1.
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kTwoPi / _period) + 1.f;
}

EaseExponentialIn* EaseExponentialIn::create(ActionInterval* inner) {
    auto* action = createOver<EaseExponentialIn>(inner);
    return action;
}

float EaseExponentialIn::ease(float t) const {
    // Without the pinned end the formula would stop at 0.999 and leave the inner action just
    // short.
    if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
    return std::pow(2.f, 10.f * (t - 1.f)) - 0.001f;
}

}  // namespace engine
