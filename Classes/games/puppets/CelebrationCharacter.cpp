/*
 * Makes a sprite jump in from off screen, play a celebration and jump out again, with a cheer on
 * the way. setupAnimation must run first: it stores the sprite, the sound path and the animation
 * that animateTrelTrel uses. The sound and the movement are two separate action sequences on the
 * same sprite and run side by side, so neither waits for the other.
 */
#include "Classes/games/puppets/CelebrationCharacter.h"

#include "Classes/scenes/Screen.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"

namespace {
// The character waits off screen, this far to the lower right of its laid-out place.
const engine::Vec2 OFF_SCREEN{500.f, -500.f};
constexpr float JUMP_SECONDS = 0.3333f;
constexpr float PARK_SECONDS = 0.01f;
}  // namespace

void CelebrationCharacter::setupAnimation(engine::Sprite* trelRef_, const std::string& basePath) {
    trelRef = trelRef_;
    cheerFile = basePath + "/commons/claroquesi.mp3";
    const std::string sheet = basePath + "/commons/anims/festejo.plist";
    const engine::ValueMap plist = engine::FileUtils::getInstance().getValueMapFromFile(sheet);
    const auto frames = plist.find("frames");
    // A file that is missing or has no "frames" entry gives 0, and the loop below then collects
    // nothing.
    const size_t count = frames == plist.end() ? 0 : frames->second.asValueMap().size();
    auto& cache = engine::SpriteFrameCache::getInstance();
    if (count == 0 || !cache.addSpriteFramesWithFile(sheet))
        ENGINE_LOGW("puppets", "celebration sheet %s cannot be read; the character shows nothing",
                    sheet.c_str());
    std::vector<engine::SpriteFrame*> shown;
    for (size_t k = 0; k < count; ++k) {
        engine::SpriteFrame* frame =
            cache.getSpriteFrameByName("claro_q_si_" + std::to_string(k) + ".png");
        // A number without a picture is passed over, and the remaining frames still play in rising
        // order.
        if (!frame) continue;
        celebrationFrames.emplace_back(frame);
        shown.push_back(frame);
    }
    celebrationAnimation = engine::Animation::createWithSpriteFrames(shown, FRAME_DELAY);
    // Gives the sprite its first picture before the animation runs. The check matters because
    // front() on an empty vector is undefined.
    if (!shown.empty()) trelRef->setSpriteFrame(shown.front());
    trelRef->setRotation(-10.f);
    trelRef->setScale(2.f);
}

void CelebrationCharacter::animateTrelTrel(std::function<void()> onHidden) {
    // The action gets its own copy of the path instead of this, so it does not depend on the
    // object when the delay is over.
    const std::string cheer = cheerFile;
    // CHEER_DELAY counts from the call, so the parking move and the jump in are part of it.
    trelRef->runAction(engine::Sequence::create(
        {engine::DelayTime::create(CHEER_DELAY),
         engine::CallFunc::create([cheer] { screen::playEffect(cheer); })}));
    engine::Sprite* character = trelRef;
    // The moves are relative and cancel out: from (300, 200) the sprite parks at (800, −300),
    // jumps back to (300, 200), leaves for (800, −300) and is finally returned, hidden, to (300,
    // 200), ready for another run. Show comes after the parking move, so a sprite hidden
    // beforehand is not seen leaving.
    trelRef->runAction(engine::Sequence::create({
        engine::MoveBy::create(PARK_SECONDS, OFF_SCREEN),
        engine::Show::create(),
        engine::EaseIn::create(engine::MoveBy::create(JUMP_SECONDS, -OFF_SCREEN), 1.f),
        engine::Animate::create(celebrationAnimation.get()),
        engine::EaseIn::create(engine::MoveBy::create(JUMP_SECONDS, OFF_SCREEN), 1.f),
        engine::CallFunc::create([character, onHidden = std::move(onHidden)] {
            character->setVisible(false);
            // Runs while the sprite is hidden but still at its off-screen place; the move back
            // follows. The callback may be empty.
            if (onHidden) onHidden();
        }),
        engine::MoveBy::create(PARK_SECONDS, -OFF_SCREEN),
    }));
}
