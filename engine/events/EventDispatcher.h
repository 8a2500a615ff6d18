#pragma once
// Delivers touches, keys and custom events to listeners.
//
// Order: fixed-priority listeners with a negative priority (lower first), then scene-graph
// listeners (the node drawn on top first), then fixed-priority listeners with a positive
// priority (lower first). Equal priorities go in order of adding. A scene-graph listener whose
// node is not in the running scene gets nothing (its visibility does not matter).
//
// Adding or removing listeners while dispatching is safe: an added listener gets events from
// the next one on; a removed one gets nothing more, not even from the event being dispatched.
//
// Touches: a touch that began while input was off is ignored until it ends; switching input
// off cancels the touches in progress (their claimers get onTouchCancelled).

#include <memory>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"

namespace engine {

class Node;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// The listener lives while `node` exists and gets events while the node is in the
    /// running scene. Retains the listener.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// `priority` must not be 0. Retains the listener.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    /// Custom listener with fixed priority 1; answers the listener.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);

    void removeEventListener(EventListener* listener);
    /// Removes every scene-graph listener of the node (Node::cleanup and ~Node call this).
    void removeEventListenersForTarget(Node* node);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    /// Input (touches and keys) off or on; while off they are dropped. Custom events are
    /// always delivered.
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const;

    /// Tells the dispatcher which scene is running (SceneManager does this).
    void setRunningScene(Node* scene);

private:
    void dispatchTouchEvent(EventTouch* event);
    void dispatchKeyboardEvent(EventKeyboard* event);
    void dispatchToCustomListeners(EventCustom* event);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
