#pragma once
// Easing wrappers: they run an inner action with a reshaped progress curve.
//   in(t) = t^rate, out(t) = t^(1/rate), in-out: (2t)^rate / 2 for t < 0.5, else
//   1 − (2 − 2t)^rate / 2; elastic with a period (default 0.3); exponential in
//   2^(10(t − 1)) − 0.001 with its end points pinned (0 at t = 0, 1 at t = 1).

#include "engine/actions/Action.h"

namespace engine {

class ActionEase : public CompositeAction {
public:
    void startWithTarget(Node* target) override;
    void update(float t) override;
    /// The easing curve: progress → eased progress.
    virtual float ease(float t) const = 0;

protected:
    friend struct Factory;
    /// Set-up for `engine::create`: eases `inner` (retained), lasting as long as it.
    bool init(ActionInterval* inner);
    template <class T>
    static T* createOver(ActionInterval* inner) {
        return engine::create<T>(inner);
    }
    ActionInterval* _inner = nullptr;  // observer: owned in _actions
};

class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* inner, float rate);
    float ease(float t) const override;

protected:
    float _rate = 2.f;
};

class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* inner, float rate);
    float ease(float t) const override;

protected:
    float _rate = 2.f;
};

class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* inner, float rate);
    float ease(float t) const override;

protected:
    float _rate = 2.f;
};

class EaseElasticIn : public ActionEase {
public:
    static EaseElasticIn* create(ActionInterval* inner, float period = 0.3f);
    float ease(float t) const override;

protected:
    float _period = 0.3f;
};

class EaseElasticOut : public ActionEase {
public:
    static EaseElasticOut* create(ActionInterval* inner, float period = 0.3f);
    float ease(float t) const override;

protected:
    float _period = 0.3f;
};

class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* inner);
    float ease(float t) const override;
};

}  // namespace engine
