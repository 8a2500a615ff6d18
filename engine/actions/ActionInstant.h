/*
 * Declares actions that take effect in a single step, built on ActionInstant and differing only in
 * what update() does.
 */
#pragma once
#include <functional>

#include "engine/actions/Action.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    bool init(std::function<void()> fn);
    void update(float t) override;

protected:
    // Kept after the call, because a repeat runs the same action object again.
    std::function<void()> _fn;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
};

/// Removes the target from its parent (with cleanup).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void update(float t) override;
};

}  // namespace engine
