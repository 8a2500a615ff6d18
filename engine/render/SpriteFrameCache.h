#pragma once
// Sprite frames by name, loaded from property-list sheets.
//
// The sheet format (what our generators write): a top dictionary with
//   "frames": dictionary, frame name → dictionary with
//       "frame"      "{{x,y},{w,h}}"  rectangle in the texture, top-left origin (size as shown)
//       "offset"     "{x,y}"          trimmed centre minus original centre, y up (optional)
//       "rotated"    true/false       stored turned 90° clockwise (optional)
//       "sourceSize" "{w,h}"          untrimmed size (optional, default the frame's size)
//     (the keys "textureRect", "spriteOffset", "textureRotated", "spriteSourceSize" are read
//     as the same four);
//   "metadata": dictionary with "textureFileName" (optional): the sheet picture, relative to
//     the property list's folder; default: the property list's name with ".png".

#include <map>
#include <set>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

class SpriteFrame;

class SpriteFrameCache {
public:
    /// One per process: frames are cut from shared textures and shared by every screen that
    /// names them.
    static SpriteFrameCache& getInstance();

    /// Adds every frame of the sheet (resolved through FileUtils); a frame name already
    /// present is replaced. A missing or malformed sheet adds nothing (warning line);
    /// answers whether the sheet was read.
    bool addSpriteFramesWithFile(const std::string& plist);
    /// Adds (or replaces) one frame; retains it.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// The frame, or null (warning line) when no frame has that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    /// Removes the frames that the sheet added (not those another sheet or addSpriteFrame
    /// has replaced since).
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    /// Removes every sheet none of whose frames is held outside the cache (the sheet can be
    /// added again); frames added one by one stay.
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    std::map<std::string, RefPtr<SpriteFrame>> _frames;
    std::map<std::string, std::set<std::string>> _framesOfSheet;  // sheet path → frame names
};

}  // namespace engine
