/*
 * Shows a value as a stretched fill and a knob, and turns touches into new values. A touch point
 * goes through valueAt to moveTo, which stores and draws it with setValue and then calls the
 * listener.
 */
#include "Classes/ui/Slider.h"

#include <algorithm>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/Sprite.h"

namespace {
constexpr const char* TRACK = "settings/slider_track.png";
constexpr const char* FILL = "settings/slider_fill.png";
constexpr const char* KNOB = "settings/slider_knob.png";
}  // namespace

Slider* Slider::create() {
    return engine::create<Slider>();
}

bool Slider::init() {
    if (!Node::init()) return false;
    engine::Sprite* track = engine::Sprite::create(TRACK);
    const engine::Size size = track->getContentSize();
    setContentSize(size);
    setAnchorPoint({0.5f, 0.5f});
    track->setPosition(size.width * 0.5f, size.height * 0.5f);
    addChild(track);
    fill = engine::Sprite::create(FILL);
    fill->setAnchorPoint({0.0f, 0.5f});
    fill->setPosition(0.0f, size.height * 0.5f);
    addChild(fill);
    knob = engine::Sprite::create(KNOB);
    addChild(knob);
    // Needs the content size, fill and knob set up above, since it scales and places them.
    setValue(0.0f);
    initTouches();
    return true;
}

void Slider::initTouches() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        // Refuses the touch when the slider or one of its ancestors is hidden.
        for (const Node* n = this; n; n = n->getParent())
            if (!n->isVisible()) return false;
        const engine::Vec2 local = convertTouchToNodeSpace(touch);
        const engine::Size size = getContentSize();
        // The margin applies on all four sides: a finger 20 units left of the track is taken, and
        // valueAt clamps it to 0.
        if (local.x < -REACH || local.x > size.width + REACH || local.y < -REACH ||
            local.y > size.height + REACH)
            return false;
        moveTo(valueAt(local), false);
        return true;
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) {
        moveTo(valueAt(convertTouchToNodeSpace(touch)), false);
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        moveTo(valueAt(convertTouchToNodeSpace(touch)), true);
    };
    // A cancelled drag keeps the last value and still reports it as final, so a listener waiting
    // for the end of a drag gets one.
    listener->onTouchCancelled = [this](engine::Touch*, engine::Event*) { moveTo(value, true); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

float Slider::getTrackWidth() const {
    return getContentSize().width;
}

float Slider::valueAt(const engine::Vec2& local) const {
    const float width = getTrackWidth();
    // On a track 400 wide, x = 100 gives 0.25 and x = 430 gives 1; a zero width gives 0 instead of
    // dividing by it.
    return width > 0.0f ? std::clamp(local.x / width, 0.0f, 1.0f) : 0.0f;
}

void Slider::setValue(float newValue) {
    value = std::clamp(newValue, 0.0f, 1.0f);
    // The fill is anchored at its left edge, so scaling moves only its right end, which meets the
    // knob's centre when the picture is as wide as the track.
    fill->setScaleX(value);
    knob->setPosition(value * getTrackWidth(), getContentSize().height * 0.5f);
}

void Slider::moveTo(float newValue, bool final) {
    setValue(newValue);
    if (onChange) onChange(value, final);
}
