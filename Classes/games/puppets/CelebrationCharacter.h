#pragma once
// The celebration character of the puppet park: a layout sprite that jumps in from the lower
// right, plays its cheering frame animation with a "claro que sí" cheer, and jumps out again.
// Both puppet games celebrate with it (a won tic-tac-toe game, a completed whack-a-puppet
// stage).
//
// The frames come from the sheet basePath + "/commons/anims/festejo.plist", named
// "claro_q_si_" + k + ".png" for k = 0 … n − 1, n being the size of the sheet's "frames"
// dictionary; the cheer is basePath + "/commons/claroquesi.mp3".

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/Animation.h"
#include "engine/render/SpriteFrame.h"

namespace engine {
class Sprite;
}

class CelebrationCharacter {
public:
    /// Seconds each frame of the cheer is shown.
    static constexpr float FRAME_DELAY = 0.05f;
    /// Seconds from the start of a celebration to the cheer.
    static constexpr float CHEER_DELAY = 0.6333f;

    /// Loads the frames into the sprite-frame cache and gives `trelRef` (a layout sprite, not
    /// retained: it lives as long as the screen's tree) the first frame, a rotation of −10°
    /// and a scale of 2.0. A sheet that cannot be read leaves the character without frames:
    /// it still jumps in and out, showing nothing.
    void setupAnimation(engine::Sprite* trelRef, const std::string& basePath);

    /// Runs the celebration on the character (1.28 s with the 12 shipped frames); `onHidden`
    /// (may be empty) runs when the character has jumped out and is hidden again.
    void animateTrelTrel(std::function<void()> onHidden = nullptr);

    engine::Sprite* getTrelRef() const { return trelRef; }
    const std::vector<engine::RefPtr<engine::SpriteFrame>>& getCelebrationFrames() const {
        return celebrationFrames;
    }

private:
    engine::Sprite* trelRef = nullptr;  // observer: a node of the screen's layout
    std::string cheerFile;
    std::vector<engine::RefPtr<engine::SpriteFrame>> celebrationFrames;
    engine::RefPtr<engine::Animation> celebrationAnimation;
};
