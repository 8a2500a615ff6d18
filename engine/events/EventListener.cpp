/*
 * Makes the four listener kinds through engine::create; the custom one also gets its event name
 * and callback here, and as the class has no setters for them, both stay as they were given.
 */
#include "engine/events/EventListener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return engine::create<EventListenerTouchOneByOne>();
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return engine::create<EventListenerTouchAllAtOnce>();
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return engine::create<EventListenerKeyboard>();
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    auto* listener = engine::create<EventListenerCustom>();
    listener->_eventName = eventName;
    listener->_callback = std::move(callback);
    return listener;
}

}  // namespace engine
