/*
 * Makes a finger whose start, previous and current locations coincide, so its delta is zero until
 * moveTo shifts current to previous; the start stays fixed.
 */
#include "engine/events/Touch.h"

namespace engine {

Touch* Touch::create(int id, Vec2 worldLocation, Vec2 viewLocation) {
    auto* touch = engine::create<Touch>();
    touch->_id = id;
    touch->_location = touch->_previous = touch->_start = worldLocation;
    touch->_view = viewLocation;
    return touch;
}

void Touch::moveTo(Vec2 worldLocation, Vec2 viewLocation) {
    _previous = _location;
    _location = worldLocation;
    _view = viewLocation;
}

}  // namespace engine
