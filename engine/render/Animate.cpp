/*
 * Turns the action's progress into a frame index and puts that frame on the target sprite. The
 * length is fixed in init, the sprite's current frame is saved at the start, and stop can put it
 * back.
 */
#include "engine/render/Animate.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Assert.h"
#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace engine {

Animate::~Animate() = default;

Animate* Animate::create(Animation* animation) {
    return engine::create<Animate>(animation);
}

bool Animate::init(Animation* animation) {
    ENGINE_ASSERT(animation, "Animate: null animation");
    _animation = animation;
    return ActionInterval::init(animation->getDuration() *
                                float(std::max(1u, animation->getLoops())));
}

void Animate::startWithTarget(Node* target) {
    ENGINE_ASSERT(dynamic_cast<Sprite*>(target), "Animate: the target must be a Sprite");
    ActionInterval::startWithTarget(target);
    _originalFrame = static_cast<Sprite*>(target)->getSpriteFrame();
    // No index equals -1, so the first update after each start sets its frame.
    _shownFrame = -1;
}

void Animate::update(float t) {
    const auto& frames = _animation->getFrames();
    if (frames.empty()) return;
    const size_t n = frames.size();
    // Zero loops count as one, as in init. With 4 frames, 2 loops and t = 0.625, units is 5 and
    // the index 5 % 4 = 1; at t = 1 units is 8, capped to 7, which gives frame 3.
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
