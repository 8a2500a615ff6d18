/*
 * Carries one input or custom occurrence to the dispatcher. Each subclass passes its own Type to
 * the base constructor, and EventDispatcher reads that tag and casts to the subclass without a
 * runtime check, so tag and class must match. The pointers an event holds are borrowed.
 */
#pragma once
// Events handed to listeners.

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class Touch;

enum class KeyCode : int {
    None = 0,
    Back = 8,  // the platform's back key (Escape/Backspace on desktop)
    Enter = 13,
    Space = 32,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
};

class Event {
public:
    enum class Type { Touch, Keyboard, Custom };

    explicit Event(Type type) : _type(type) {}
    virtual ~Event() = default;

    Type getType() const { return _type; }

private:
    Type _type;
};

class EventTouch : public Event {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    EventTouch(Phase phase, std::vector<Touch*> touches)
        : Event(Type::Touch), _phase(phase), _touches(std::move(touches)) {}
    Phase getPhase() const { return _phase; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    Phase _phase;
    // Not retained here: the touches must stay alive for as long as the event is in use.
    std::vector<Touch*> _touches;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode code, bool pressed) : Event(Type::Keyboard), _code(code), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _code; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _code;
    bool _pressed;
};

class EventCustom : public Event {
public:
    explicit EventCustom(std::string name, void* userData = nullptr)
        : Event(Type::Custom), _name(std::move(name)), _userData(userData) {}
    const std::string& getEventName() const { return _name; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    // Handed through untouched and not freed here, so sender and listener must agree on what it
    // points to.
    void* _userData;
};

}  // namespace engine
