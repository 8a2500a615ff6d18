#pragma once
// Actions change a node over time. Timing: a finite action of duration d that starts at a
// frame boundary is done exactly when d seconds of frames have been stepped; a sequence hands
// the time left over by one step to the next; instant actions take no frame of their own.
//
// Moves are additive: MoveBy/MoveTo apply, at every step, the change since their previous
// step, so simultaneous moves on one node add up.

#include <initializer_list>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    /// Called when the action starts on a target (again for every repeat).
    virtual void startWithTarget(Node* target);
    /// Called when the action is stopped or done.
    virtual void stop();
    /// Advances by dt seconds.
    virtual void step(float dt) = 0;
    /// Applies progress t in [0, 1].
    virtual void update(float t);
    virtual bool isDone() const;

    Node* getTarget() const { return _target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;
    Node* _target = nullptr;  // not retained; the action manager keeps the pair alive
    int _tag = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }

protected:
    float _duration = 0.f;
};

class ActionInterval : public FiniteTimeAction {
public:
    /// Set-up for `engine::create`: a timed action of `duration` seconds.
    bool init(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return _elapsed; }
    /// Time stepped beyond the end in the last step (what a sequence hands to the next).
    float getOverflow() const;

protected:
    float _elapsed = 0.f;
};

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;

protected:
    bool _done = false;
};

/// Base of the actions made of other actions (sequence, spawn, repeat forever and
/// the easing wrappers): it owns its children for as long as it lives, and stopping it stops
/// every child that still runs.
class CompositeAction : public ActionInterval {
public:
    void stop() override;

protected:
    /// Keeps the children (none may be null: asserted).
    void setActions(const std::vector<FiniteTimeAction*>& actions);
    /// Keeps the one child of a single-child composite; answers it (an observer).
    template <class T>
    T* setInner(T* inner) {
        setActions({inner});
        return inner;
    }
    std::vector<RefPtr<FiniteTimeAction>> _actions;
};

/// Runs an inner finite action forever, restarting it each time it ends (leftover time is
/// carried into the next round).
class RepeatForever : public CompositeAction {
public:
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }

protected:
    ActionInterval* _inner = nullptr;  // observer: owned in _actions
};

}  // namespace engine
