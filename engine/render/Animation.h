#pragma once
// A frame animation: sprite frames shown one after another, `delayPerUnit` seconds each,
// `loops` times; played on a sprite by the Animate action.

#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class SpriteFrame;

class Animation : public Ref {
public:
    /// Autoreleased; retains the frames.
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit, unsigned loops = 1);

    void addSpriteFrame(SpriteFrame* frame);
    /// Adds the whole picture of a file as a frame (nothing when it cannot be loaded).
    void addSpriteFrameWithFile(const std::string& file);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return _frames; }

    unsigned getLoops() const { return _loops; }
    /// When true, the sprite gets back the frame it showed before the animation once the
    /// animation ends or is stopped (default false: it keeps the last frame).
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    /// Seconds for one loop: frames × delayPerUnit.
    float getDuration() const;

protected:
    friend struct Factory;
    Animation() = default;
    ~Animation() override;

private:
    std::vector<RefPtr<SpriteFrame>> _frames;
    float _delayPerUnit = 0.f;
    unsigned _loops = 1;
    bool _restoreOriginalFrame = false;
};

}  // namespace engine
