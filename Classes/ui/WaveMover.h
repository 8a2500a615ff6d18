#pragma once
#include "Classes/ui/NodeModifier.h"

/// Bobs a view up and down: every frame its y follows amplitude × sin(time × speed + phase).
/// The amplitude is the view's horizontal distance from `center` at its last move, at most
/// `size`; a new mover has amplitude 0 and so stays still until the item first moves. Only the
/// change of the offset is applied, so other code may move the view vertically as well.
class WaveMover : public NodeModifier {
public:
    /// Autoreleased; the parameterless form has every field 0. `speed` in radians per second.
    static WaveMover* create();
    static WaveMover* create(const engine::Vec2& center, float size, float speed,
                             float initialPhase);

    bool init() override { return true; }
    /// Ignores `value`: amplitude ← min(|getValue(node)|, size).
    void moveBy(engine::Node* node, float value) override;
    using NodeModifier::moveBy;
    void update(engine::Node* node, float dt) override;
    using NodeModifier::update;

    float getSize() const { return _size; }
    void setSize(float size) { _size = size; }
    float getSpeed() const { return _speed; }
    float getInitialPhase() const { return _initialPhase; }
    /// Current bobbing amplitude, in points.
    float getAmplitude() const { return _amplitude; }

private:
    friend struct engine::Factory;
    WaveMover() = default;
    float _size = 0.f;
    float _speed = 0.f;
    float _initialPhase = 0.f;
    float _amplitude = 0.f;
    float _lastOffset = 0.f;
    float _time = 0.f;
};
