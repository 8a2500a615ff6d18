/*
 * Reads property-list sheets into named sprite frames and remembers which sheet owns which names.
 * Loading checks the sheet and its picture first, then parses each frame's geometry text and skips
 * frames it cannot use. The name map holds the frames, while the per-sheet sets decide what is
 * removed with a sheet. Adding a frame strikes its name from those sets, so removing a sheet
 * leaves later replacements alone.
 */
#include "engine/render/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

constexpr const char* TAG = "SpriteFrameCache";

/// The numbers of a property-list geometry text such as "{{1,2},{3,4}}", in order.
std::vector<float> numbersIn(const std::string& text) {
    // Characters that cannot start a number are just separators, so braces, commas and spaces need
    // no matching: "{{1,2},{3,4}}" gives 1, 2, 3, 4. Callers check the count.
    std::vector<float> out;
    const char* p = text.c_str();
    while (*p) {
        if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtof(p, &end));
            // For a lone sign or dot strtof converts nothing and leaves end at p; stepping one
            // character on keeps the loop from standing still. Such a character still adds a 0 to
            // the list.
            p = end > p ? end : p + 1;
        } else {
            ++p;
        }
    }
    return out;
}

/// Largest coordinate a sheet may give (the largest texture side GPUs take): beyond it, or not
/// finite, a number can only come from a damaged sheet, and would make drawing the frame cut it
/// into a vast number of pieces.
constexpr float MAX_EXTENT = 16384.f;

// The test is on magnitude, so -16384 and 16384 pass. An empty list passes too; whether enough
// numbers were found is for the caller to check.
bool plausible(const std::vector<float>& numbers) {
    for (float n : numbers)
        if (!(std::fabs(n) <= MAX_EXTENT)) return false;  // also NaN
    return true;
}

/// The first key of `keys` that the dictionary has.
const Value* findAny(const ValueMap& map, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority: when a dictionary has both spellings, the first one
    // listed wins.
    for (const char* k : keys)
        if (auto it = map.find(k); it != map.end()) return &it->second;
    return nullptr;
}

// Keeps the trailing slash so that a file name can be appended directly: "ui/a.plist" gives "ui/",
// and "a.plist" gives an empty string.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return cache;
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    FileUtils& files = FileUtils::getInstance();
    // The resolved path is also the key in _framesOfSheet; the lookup and removal methods resolve
    // their argument in the same way to find the sheet again.
    const std::string full = files.fullPathForFilename(plist);
    if (full.empty()) {
        ENGINE_LOGW(TAG, "sheet not found: %s", plist.c_str());
        return false;
    }
    const ValueMap sheet = files.getValueMapFromFile(full);
    const auto framesIt = sheet.find("frames");
    if (framesIt == sheet.end() || framesIt->second.getType() != Value::Type::Map) {
        ENGINE_LOGW(TAG, "sheet %s has no frames dictionary", full.c_str());
        return false;
    }

    // Default picture: "ui/a.plist" gives "ui/a.png". A non-empty name in the metadata replaces it
    // below.
    std::string picture = full.substr(0, full.find_last_of('.')) + ".png";
    if (auto meta = sheet.find("metadata"); meta != sheet.end()) {
        const ValueMap& m = meta->second.asValueMap();
        if (auto name = m.find("textureFileName"); name != m.end() && !name->second.asString().empty())
            picture = directoryOf(full) + name->second.asString();
    }
    // Loaded before the first frame is added, so a missing picture leaves the cache unchanged.
    Texture2D* texture = TextureCache::getInstance().addImage(picture);
    if (!texture) {
        ENGINE_LOGW(TAG, "sheet %s: picture %s cannot be loaded", full.c_str(), picture.c_str());
        return false;
    }

    std::set<std::string> names;
    for (const auto& [name, value] : framesIt->second.asValueMap()) {
        const ValueMap& f = value.asValueMap();
        const Value* rectValue = findAny(f, {"frame", "textureRect"});
        const std::vector<float> r = rectValue ? numbersIn(rectValue->asString()) : std::vector<float>();
        if (r.size() != 4) {
            ENGINE_LOGW(TAG, "sheet %s: frame %s has no rectangle", full.c_str(), name.c_str());
            continue;
        }
        // A negative x or y is accepted here, a negative width or height is not. A zero size
        // passes, and Sprite::draw draws nothing for it.
        bool usable = plausible(r) && r[2] >= 0.f && r[3] >= 0.f;
        Vec2 offset;
        if (const Value* o = findAny(f, {"offset", "spriteOffset"})) {
            const std::vector<float> n = numbersIn(o->asString());
            // A text without exactly two numbers leaves the default offset, but any number out of
            // range in it still rejects the frame.
            if (n.size() == 2) offset = {n[0], n[1]};
            usable = usable && plausible(n);
        }
        Size source;
        if (const Value* s = findAny(f, {"sourceSize", "spriteSourceSize"})) {
            const std::vector<float> n = numbersIn(s->asString());
            if (n.size() == 2) source = {n[0], n[1]};
            usable = usable && plausible(n);
        }
        if (!usable) {
            ENGINE_LOGW(TAG, "sheet %s: frame %s has numbers out of range", full.c_str(), name.c_str());
            continue;
        }
        const Value* rotated = findAny(f, {"rotated", "textureRotated"});
        addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(r[0], r[1], r[2], r[3]),
                                                      rotated && rotated->asBool(), offset, source),
                       name);
        names.insert(name);
    }
    // Joined after the loop, since addSpriteFrame strikes each name from every sheet's set, this
    // one's included. The entry is made even when no frame was usable, so the sheet counts as
    // loaded. Loading a sheet again keeps names it no longer lists.
    _framesOfSheet[full].merge(names);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    _frames[name] = frame;
    // The name no longer belongs to the sheet that added it before.
    for (auto& [sheet, names] : _framesOfSheet) names.erase(name);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    if (it == _frames.end()) {
        ENGINE_LOGW(TAG, "no sprite frame named %s", name.c_str());
        return nullptr;
    }
    return it->second;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _framesOfSheet.count(FileUtils::getInstance().fullPathForFilename(plist)) != 0;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = _framesOfSheet.find(FileUtils::getInstance().fullPathForFilename(plist));
    if (it == _framesOfSheet.end()) return;
    // The set holds only names this sheet still owns, and erasing a name already removed singly
    // does nothing.
    for (const std::string& name : it->second) _frames.erase(name);
    _framesOfSheet.erase(it);
}

// The name stays in its sheet's set, so the sheet still counts as loaded.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { _frames.erase(name); }

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto sheet = _framesOfSheet.begin(); sheet != _framesOfSheet.end();) {
        bool inUse = false;
        for (const std::string& name : sheet->second) {
            auto it = _frames.find(name);
            // One reference is the cache's own; more means a holder elsewhere, such as a sprite
            // showing the frame. One held frame keeps its whole sheet.
            inUse |= it != _frames.end() && it->second->getReferenceCount() > 1;
        }
        if (inUse) {
            ++sheet;
            continue;
        }
        for (const std::string& name : sheet->second) _frames.erase(name);
        // erase answers the next entry; the old iterator is invalid by then and could not be
        // advanced.
        sheet = _framesOfSheet.erase(sheet);
    }
}

void SpriteFrameCache::removeSpriteFrames() {
    _frames.clear();
    _framesOfSheet.clear();
}

}  // namespace engine
