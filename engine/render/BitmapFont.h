#pragma once
// A bitmap font in the BMFont text format: the ".fnt" description (info, common, page, char
// and kerning lines) and its page pictures. Loaded once per file and shared by labels.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Texture2D;

class BitmapFont {
public:
    struct Char {
        Rect rect;          // in the page picture, pixels, top-left origin
        float xOffset = 0;  // from the pen position to the glyph's left edge
        float yOffset = 0;  // from the line top down to the glyph's top edge
        float xAdvance = 0;
        int page = 0;
    };

    /// The font of the file (resolved through FileUtils), loaded on first use and cached;
    /// null (warning line) when the file or a page picture is missing or malformed.
    static std::shared_ptr<const BitmapFont> load(const std::string& fntFile);
    /// Parses ".fnt" text; pages are loaded relative to `directory` (ending with "/").
    static std::shared_ptr<const BitmapFont> parse(const std::string& text,
                                                   const std::string& directory);
    /// Empties the cache of loaded fonts.
    static void purgeCache();

    float getLineHeight() const { return _lineHeight; }
    float getBase() const { return _base; }
    /// Null for a character the font does not have.
    const Char* findChar(uint32_t codePoint) const;
    /// Extra advance between the two characters (0 when none).
    float getKerning(uint32_t first, uint32_t second) const;
    Texture2D* getPage(int page) const;

private:
    float _lineHeight = 0;
    float _base = 0;
    std::map<uint32_t, Char> _chars;
    std::map<uint64_t, float> _kernings;
    std::vector<RefPtr<Texture2D>> _pages;
};

}  // namespace engine
