/*
 * Builds the frame list and timing that Animate plays. Each way of adding a frame ends in
 * addSpriteFrame, which skips null, so the list holds no null entries and a skipped frame adds
 * nothing to the duration.
 */
#include "engine/render/Animation.h"

#include "engine/render/SpriteFrame.h"

namespace engine {

Animation::~Animation() = default;

Animation* Animation::create() {
    return engine::create<Animation>();
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit, unsigned loops) {
    Animation* a = create();
    for (SpriteFrame* f : frames) a->addSpriteFrame(f);
    a->_delayPerUnit = delayPerUnit;
    a->_loops = loops;
    return a;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (frame) _frames.emplace_back(frame);
}

void Animation::addSpriteFrameWithFile(const std::string& file) {
    addSpriteFrame(SpriteFrame::create(file));
}

float Animation::getDuration() const {
    return float(_frames.size()) * _delayPerUnit;
}

}  // namespace engine
