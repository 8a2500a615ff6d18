#pragma once
// Listeners are engine objects; the dispatcher retains the ones added to it.
// Set the callbacks before adding the listener.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/events/Event.h"

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, TouchAllAtOnce, Keyboard, Custom };

    Type getType() const { return _type; }
    /// A disabled listener gets nothing until enabled again.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Dispatcher bookkeeping.
    Node* getSceneGraphNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr;   // not retained; the node removes its listeners when cleaned up
    int _fixedPriority = 0;  // 0 for scene-graph listeners
};

/// Gets one touch at a time. A touch is claimed when onTouchBegan answers true: its moved,
/// ended and cancelled phases then go to this listener only. With swallowing on, a claimed
/// touch is not offered to the listeners after this one.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    /// Ids of the touches this listener has claimed and not yet seen end.
    const std::vector<int>& getClaimedTouches() const { return _claimed; }

private:
    friend class EventDispatcher;
    friend struct Factory;
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    bool _swallow = false;
    std::vector<int> _claimed;
};

/// Gets every touch of a phase at once (the ones not swallowed by one-by-one listeners).
class EventListenerTouchAllAtOnce : public EventListener {
public:
    static EventListenerTouchAllAtOnce* create();

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

private:
    friend struct Factory;
    EventListenerTouchAllAtOnce() : EventListener(Type::TouchAllAtOnce) {}
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

private:
    friend struct Factory;
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);
    const std::string& getEventName() const { return _eventName; }
    const std::function<void(EventCustom*)>& getCallback() const { return _callback; }

private:
    friend struct Factory;
    EventListenerCustom() : EventListener(Type::Custom) {}
    std::string _eventName;
    std::function<void(EventCustom*)> _callback;
};

}  // namespace engine
