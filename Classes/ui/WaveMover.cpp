/*
 * Adds a sine offset to a node's y on each update, with the amplitude taken from the node's place
 * at its last move.
 */
#include "Classes/ui/WaveMover.h"

#include <algorithm>
#include <cmath>

WaveMover* WaveMover::create() {
    return create(engine::Vec2(), 0.f, 0.f, 0.f);
}

WaveMover* WaveMover::create(const engine::Vec2& center, float size, float speed,
                             float initialPhase) {
    auto* mover = engine::create<WaveMover>();
    mover->setCenter(center);
    mover->_size = size;
    mover->_speed = speed;
    mover->_initialPhase = initialPhase;
    return mover;
}

void WaveMover::moveBy(engine::Node* node, float) {
    _amplitude = std::min(std::fabs(getValue(node)), _size);
}

void WaveMover::update(engine::Node* node, float dt) {
    _time += dt;
    const float offset = _amplitude * std::sin(_time * _speed + getInitialPhase());
    // Taking off the previous offset first stops the bobbing from piling up: going from 3 to 5
    // raises the node by 2.
    node->setPositionY(node->getPositionY() - _lastOffset + offset);
    _lastOffset = offset;
}
