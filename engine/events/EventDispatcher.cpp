/*
 * Delivers events to listeners, which it holds by reference. dispatchEvent() picks a path by event
 * type, and that path calls the listeners found by ordered(), a snapshot in dispatch order.
 * Removing a listener clears its _registered flag, which callable() tests before a call; settle()
 * then takes it out of the list once the outermost dispatch has ended. Touches have extra state:
 * liveTouches says which ids are under way, and each one-by-one listener keeps the ids it claimed,
 * so later phases go to the claimers. Scene-graph listeners are reached only while
 * setRunningScene() has supplied a scene that contains their node.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/base/Assert.h"
#include "engine/base/ScopedCounter.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

using ListenerList = std::vector<RefPtr<EventListener>>;

struct EventDispatcher::Impl {
    ListenerList listeners;  // in order of adding
    ListenerList added;      // added while dispatching; joined afterwards
    // Depth, not a flag: a handler may dispatch another event, and the lists must stay as they are
    // until the outermost dispatch ends.
    int dispatching = 0;
    bool inputEnabled = true;
    Node* runningScene = nullptr;
    std::map<int, RefPtr<Touch>> liveTouches;  // began while input was on, not yet over

    // Listeners of `type` in dispatch order: negative fixed priorities, then scene-graph ones
    // (the node drawn on top first), then positive fixed priorities; stable for ties.
    ListenerList ordered(EventListener::Type type) const {
        // A higher index means drawn later and so on top. Nodes outside the running scene get no
        // index, and their listeners are left out below.
        std::unordered_map<const Node*, size_t> drawIndex;
        if (runningScene) {
            std::vector<Node*> nodes;
            runningScene->collectInDrawingOrder(nodes);
            for (size_t i = 0; i < nodes.size(); ++i) drawIndex[nodes[i]] = i;
        }
        ListenerList negative, sceneGraph, positive;
        for (const auto& l : listeners) {
            // isEnabled() is not tested here: an earlier handler can switch a listener on or off,
            // so callable() looks at it just before the call.
            if (l->getType() != type || !l->isRegistered()) continue;
            if (l->getFixedPriority() < 0)
                negative.push_back(l);
            else if (l->getFixedPriority() > 0)
                positive.push_back(l);
            else if (drawIndex.count(l->getSceneGraphNode()))
                sceneGraph.push_back(l);
        }
        auto byPriority = [](const auto& a, const auto& b) {
            return a->getFixedPriority() < b->getFixedPriority();
        };
        std::stable_sort(negative.begin(), negative.end(), byPriority);
        std::stable_sort(positive.begin(), positive.end(), byPriority);
        // With nodes drawn in the order A, B, C the indices are 0, 1, 2, and the greater one goes
        // first: C, B, A. Two listeners on one node keep the order they were added in.
        std::stable_sort(sceneGraph.begin(), sceneGraph.end(), [&](const auto& a, const auto& b) {
            return drawIndex.at(a->getSceneGraphNode()) > drawIndex.at(b->getSceneGraphNode());
        });
        negative.insert(negative.end(), sceneGraph.begin(), sceneGraph.end());
        negative.insert(negative.end(), positive.begin(), positive.end());
        return negative;
    }

    // Whether the listener is to be called now (it may have been removed, disabled or had its
    // node leave the scene earlier in this dispatch).
    static bool callable(const EventListener* l) {
        if (!l->isRegistered() || !l->isEnabled()) return false;
        return l->getFixedPriority() != 0 || l->getSceneGraphNode()->isRunning();
    }

    // Once no dispatch is running: joins listeners added meanwhile and drops removed ones.
    // Dropped listeners are released after the lists are consistent again (their callbacks may
    // own nodes whose destructors remove listeners).
    void settle(ListenerList& graveyard) {
        if (dispatching) return;
        ListenerList kept;
        kept.reserve(listeners.size() + added.size());
        for (auto& l : listeners) {
            // A listener removed and added again during one dispatch is in both lists with its
            // flag set. The old entry is dropped, so the listener takes its new place after the
            // existing ones.
            const bool readded = std::find(added.begin(), added.end(), l) != added.end();
            (l->isRegistered() && !readded ? kept : graveyard).push_back(std::move(l));
        }
        for (auto& l : added) (l->isRegistered() ? kept : graveyard).push_back(std::move(l));
        added.clear();
        listeners.swap(kept);
    }
};

EventDispatcher::EventDispatcher() : _impl(std::make_unique<Impl>()) {}
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    ENGINE_ASSERT(listener && node, "EventDispatcher: null listener or node");
    ENGINE_ASSERT(!listener->_registered, "EventDispatcher: the listener is already added");
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_registered = true;
    (_impl->dispatching ? _impl->added : _impl->listeners).emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    ENGINE_ASSERT(listener, "EventDispatcher: null listener");
    // Zero is how ordered() and callable() recognise a scene-graph listener; a fixed one with 0
    // would be treated as having a node.
    ENGINE_ASSERT(priority != 0,
                  "EventDispatcher: fixed priority 0 is reserved for scene-graph listeners");
    ENGINE_ASSERT(!listener->_registered, "EventDispatcher: the listener is already added");
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    listener->_registered = true;
    (_impl->dispatching ? _impl->added : _impl->listeners).emplace_back(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(
    const std::string& eventName, std::function<void(EventCustom*)> callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    listener->_registered = false;
    // A listener may be added again later; ids left over would make it receive the rest of touches
    // it had claimed before.
    if (listener->getType() == EventListener::Type::TouchOneByOne)
        static_cast<EventListenerTouchOneByOne*>(listener)->_claimed.clear();
    // Outside a dispatch the listener can be destroyed when this goes out of scope, so a caller
    // without its own reference must not use it afterwards.
    ListenerList graveyard;
    _impl->settle(graveyard);
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    std::vector<EventListener*> matching;
    for (const ListenerList* list : {&_impl->listeners, &_impl->added})
        for (const auto& l : *list)
            if (l->_registered && l->_fixedPriority == 0 && l->_node == node) matching.push_back(l);
    if (matching.empty()) return;
    for (EventListener* l : matching) l->_registered = false;
    ListenerList graveyard;
    _impl->settle(graveyard);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    for (const ListenerList* list : {&_impl->listeners, &_impl->added})
        for (const auto& l : *list)
            if (l->getType() == EventListener::Type::Custom &&
                static_cast<EventListenerCustom*>(l.get())->getEventName() == eventName)
                l->_registered = false;
    ListenerList graveyard;
    _impl->settle(graveyard);
}

void EventDispatcher::removeAllEventListeners() {
    for (const ListenerList* list : {&_impl->listeners, &_impl->added})
        for (const auto& l : *list) l->_registered = false;
    ListenerList graveyard;
    _impl->settle(graveyard);
    // Moves and ends of touches still under way are ignored from here on, because
    // dispatchTouchEvent() no longer finds their ids.
    _impl->liveTouches.clear();
}

void EventDispatcher::dispatchEvent(Event* event) {
    ENGINE_ASSERT(event, "EventDispatcher: null event");
    if (event->getType() != Event::Type::Custom && !_impl->inputEnabled) return;
    {
        // The counter must drop before settle() below, which returns at once while it is above
        // zero. After a nested dispatch it still is, and the outer one cleans up.
        const ScopedCounter depth(_impl->dispatching);
        switch (event->getType()) {
            case Event::Type::Touch:
                dispatchTouchEvent(static_cast<EventTouch*>(event));
                break;
            case Event::Type::Keyboard:
                dispatchKeyboardEvent(static_cast<EventKeyboard*>(event));
                break;
            case Event::Type::Custom:
                dispatchToCustomListeners(static_cast<EventCustom*>(event));
                break;
        }
    }
    ListenerList graveyard;
    _impl->settle(graveyard);
}

void EventDispatcher::dispatchKeyboardEvent(EventKeyboard* event) {
    // Key events are not swallowed: each callable listener with a handler for this direction gets
    // the event.
    for (const auto& base : _impl->ordered(EventListener::Type::Keyboard)) {
        if (!Impl::callable(base)) continue;
        auto* l = static_cast<EventListenerKeyboard*>(base.get());
        const auto& handler = event->isPressed() ? l->onKeyPressed : l->onKeyReleased;
        if (handler) handler(event->getKeyCode(), event);
    }
}

void EventDispatcher::dispatchToCustomListeners(EventCustom* event) {
    for (const auto& base : _impl->ordered(EventListener::Type::Custom)) {
        if (!Impl::callable(base)) continue;
        auto* l = static_cast<EventListenerCustom*>(base.get());
        if (l->getEventName() != event->getEventName() || !l->getCallback()) continue;
        l->getCallback()(event);
    }
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    using Phase = EventTouch::Phase;
    const Phase phase = event->getPhase();
    auto& live = _impl->liveTouches;

    std::vector<Touch*> touches;
    for (Touch* touch : event->getTouches()) {
        if (phase == Phase::Began) {
            live[touch->getId()] = touch;
        } else if (!live.count(touch->getId())) {
            continue;  // began while input was off, or already over
        }
        touches.push_back(touch);
    }
    if (phase == Phase::Began) {
        // A new touch with an id: earlier claims of that id are over.
        for (const auto& l : _impl->listeners) {
            if (l->getType() != EventListener::Type::TouchOneByOne) continue;
            // An end normally erases the claim, but a listener disabled at that moment was skipped
            // and still holds the id. Without this clean-up a reused id would bring it moves of a
            // touch it never accepted.
            auto& claimed = static_cast<EventListenerTouchOneByOne*>(l.get())->_claimed;
            for (Touch* touch : touches)
                claimed.erase(std::remove(claimed.begin(), claimed.end(), touch->getId()),
                              claimed.end());
        }
    }

    std::vector<Touch*> unswallowed;
    const ListenerList oneByOne = _impl->ordered(EventListener::Type::TouchOneByOne);
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (const auto& base : oneByOne) {
            if (!Impl::callable(base)) continue;
            auto* l = static_cast<EventListenerTouchOneByOne*>(base.get());
            auto& claimed = l->_claimed;
            if (phase == Phase::Began) {
                // The second look at _registered covers a handler that removed its own listener: a
                // claim stored now would outlive the clearing done by removeEventListener().
                if (l->onTouchBegan && l->onTouchBegan(touch, event) && l->_registered) {
                    claimed.push_back(touch->getId());
                    swallowed = l->_swallow;
                }
            } else {
                auto it = std::find(claimed.begin(), claimed.end(), touch->getId());
                if (it == claimed.end()) continue;
                // The claim goes before the handler runs. If the end handler turns input off, the
                // cancellation sent for the still live touch then skips this listener; `it` could
                // also be invalid after the call.
                if (phase != Phase::Moved) claimed.erase(it);
                const auto& handler = phase == Phase::Moved   ? l->onTouchMoved
                                      : phase == Phase::Ended ? l->onTouchEnded
                                                              : l->onTouchCancelled;
                if (handler) handler(touch, event);
                swallowed = l->_swallow;
            }
            if (swallowed) break;
        }
        if (!swallowed) unswallowed.push_back(touch);
    }

    if (!unswallowed.empty()) {
        // These listeners get one call with the touches left over. If two fingers move and one is
        // swallowed, the vector holds the other.
        for (const auto& base : _impl->ordered(EventListener::Type::TouchAllAtOnce)) {
            if (!Impl::callable(base)) continue;
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(base.get());
            const auto& handler = phase == Phase::Began   ? l->onTouchesBegan
                                  : phase == Phase::Moved ? l->onTouchesMoved
                                  : phase == Phase::Ended ? l->onTouchesEnded
                                                          : l->onTouchesCancelled;
            if (handler) handler(unswallowed, event);
        }
    }

    // Erased last, since the handlers above still use the touches and the map may own the last
    // reference.
    if (phase == Phase::Ended || phase == Phase::Cancelled)
        for (Touch* touch : touches) live.erase(touch->getId());
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName, userData);
    dispatchEvent(&event);
}

void EventDispatcher::setInputEnabled(bool enabled) {
    if (!enabled && _impl->inputEnabled) {
        // Touches in progress are cancelled, so their claimers are not left waiting for an end.
        const auto live = _impl->liveTouches;
        // The loop runs over a copy because dispatchEvent() erases the touch from liveTouches when
        // the cancellation is done.
        for (const auto& [id, touch] : live) {
            EventTouch event(EventTouch::Phase::Cancelled, {touch.get()});
            dispatchEvent(&event);
        }
        _impl->liveTouches.clear();
    }
    // Set last: with the flag already off, dispatchEvent() would drop the cancellations.
    _impl->inputEnabled = enabled;
}

bool EventDispatcher::isInputEnabled() const {
    return _impl->inputEnabled;
}

void EventDispatcher::setRunningScene(Node* scene) {
    // Held without a reference, so the scene must be replaced or cleared here before it is
    // destroyed.
    _impl->runningScene = scene;
}

}  // namespace engine
