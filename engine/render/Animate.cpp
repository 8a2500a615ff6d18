#include "engine/render/Animate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace engine {

Animate::~Animate() = default;

Animate* Animate::create(Animation* animation) {
    assert(animation && "Animate: null animation");
    auto* a = new Animate();
    a->_animation = animation;
    a->initWithDuration(animation->getDuration() * float(std::max(1u, animation->getLoops())));
    a->autorelease();
    return a;
}

void Animate::startWithTarget(Node* target) {
    assert(dynamic_cast<Sprite*>(target) && "Animate: the target must be a Sprite");
    ActionInterval::startWithTarget(target);
    _originalFrame = static_cast<Sprite*>(target)->getSpriteFrame();
    _shownFrame = -1;
}

void Animate::update(float t) {
    const auto& frames = _animation->getFrames();
    if (frames.empty()) return;
    const size_t n = frames.size();
    const unsigned loops = std::max(1u, _animation->getLoops());
    // Position within all loops, in frames; the end shows the last frame.
    const double units = double(std::clamp(t, 0.f, 1.f)) * double(n) * loops;
    // (a hair of slack so that frame k shows from exactly k delays on, despite rounding)
    const size_t index = std::min(size_t(std::floor(units + 1e-4)), n * loops - 1) % n;
    if (int(index) == _shownFrame) return;
    _shownFrame = int(index);
    static_cast<Sprite*>(_target)->setSpriteFrame(frames[index]);
}

void Animate::stop() {
    if (_target && _animation->getRestoreOriginalFrame() && _originalFrame)
        static_cast<Sprite*>(_target)->setSpriteFrame(_originalFrame);
    ActionInterval::stop();
}

}  // namespace engine
