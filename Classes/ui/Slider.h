#pragma once
// A horizontal slider for grown-ups: a track, its coloured part up to the value, and a round
// knob. A finger that comes down on the track (or near it) moves the knob there and drags it;
// the value (0..1) is reported on every move and once more, as final, on release. The picture
// is the same for every slider of the app; sizes are in design units, and the slider is placed
// by its centre.

#include <functional>

#include "engine/scene/Node.h"

namespace engine {
class Sprite;
}

class Slider : public engine::Node {
public:
    /// `value` 0..1; `final` on the finger's release.
    using Listener = std::function<void(float value, bool final)>;

    /// How far above and below the track a finger still takes the slider (design units).
    static constexpr float REACH = 36.0f;

    /// A slider at 0 (autoreleased).
    static Slider* create();

    /// Sets the value (clamped to 0..1) without telling the listener.
    void setValue(float value);
    float getValue() const { return value; }
    void setListener(Listener listener) { onChange = std::move(listener); }
    /// The track's width (the slider's content size).
    float getTrackWidth() const;

private:
    friend struct engine::Factory;
    Slider() = default;
    bool init() override;
    void initTouches();
    /// The value under a point of the slider's own space.
    float valueAt(const engine::Vec2& local) const;
    void moveTo(float newValue, bool final);

    float value = 0.0f;
    Listener onChange;
    engine::Sprite* fill = nullptr;  // child, scaled from its left edge
    engine::Sprite* knob = nullptr;  // child
};
