#include "engine/events/EventListener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* listener = new EventListenerTouchAllAtOnce();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    auto* listener = new EventListenerCustom();
    listener->_eventName = eventName;
    listener->_callback = std::move(callback);
    listener->autorelease();
    return listener;
}

}  // namespace engine
