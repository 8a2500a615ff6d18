#pragma once
// The frame-animation action: plays an Animation on a Sprite. Lasts the animation's duration
// times its loops; frame k of n shows from k/n of each loop on, the last frame at the end.

#include "engine/actions/ActionInterval.h"

namespace engine {

class Animation;
class SpriteFrame;

class Animate : public ActionInterval {
public:
    /// Retains the animation. Autoreleased.
    static Animate* create(Animation* animation);

    /// The target must be a Sprite (asserted).
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

protected:
    friend struct Factory;
    Animate() = default;
    bool init(Animation* animation);
    ~Animate() override;

private:
    RefPtr<Animation> _animation;
    RefPtr<SpriteFrame> _originalFrame;
    int _shownFrame = -1;
};

}  // namespace engine
