#pragma once
// Timed actions. Durations in seconds, angles in degrees (clockwise), opacity 0..255.

#include <functional>

#include "engine/actions/Action.h"
#include "engine/base/Types.h"

namespace engine {

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _delta;
    Vec2 _previousOffset;  // offset applied so far (additive moves)
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;

protected:
    Vec2 _end;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _startX = 1.f, _startY = 1.f, _endX = 1.f, _endY = 1.f;
    float _deltaX = 0.f, _deltaY = 0.f;
};

class RotateTo : public ActionInterval {
public:
    /// Turns the short way round to the angle.
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _to = 0.f, _start = 0.f, _delta = 0.f;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _delta = 0.f, _start = 0.f;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t _to = 255, _from = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float) override {}
};

/// Runs its actions one after another.
class Sequence : public CompositeAction {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    /// Steps to progress t (for easing wrappers); progress only moves forward.
    void update(float t) override;
    bool isDone() const override;

protected:
    size_t _current = 0;
};

/// Runs its actions at the same time; lasts as long as the longest.
class Spawn : public CompositeAction {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    /// Steps to progress t (for easing wrappers); progress only moves forward.
    void update(float t) override;
    bool isDone() const override;
};

}  // namespace engine
