/*
 * Reads a text font description line by line into page, character and kerning tables, and shares
 * each finished font through a cache keyed by full path. On a cache miss, load hands the text and
 * its directory to parse, which gets the page pictures from TextureCache. A malformed id or an
 * unusable page makes parse return null; such a font is not cached, so the next load tries again.
 */
#include "engine/render/BitmapFont.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

constexpr const char* TAG = "BitmapFont";

// The cache holds one reference to each font, so a font that a caller still holds outlives
// purgeCache.
std::map<std::string, std::shared_ptr<const BitmapFont>>& cache() {
    static std::map<std::string, std::shared_ptr<const BitmapFont>> fonts;
    return fonts;
}

/// The key=value pairs of one line after its tag; quoted values may hold spaces.
std::map<std::string, std::string> attributesOf(const std::string& line, size_t from) {
    std::map<std::string, std::string> out;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t eq = line.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = line.substr(i, eq - i);
        size_t j = eq + 1;
        std::string value;
        if (j < line.size() && line[j] == '"') {
            // An unclosed quote takes the rest of the line and ends the loop. For file="a b.png"
            // the value is a b.png, and j moves past the closing quote.
            const size_t close = line.find('"', j + 1);
            value = line.substr(j + 1, (close == std::string::npos ? line.size() : close) - j - 1);
            j = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t end = line.find_first_of(" \t\r", j);
            value = line.substr(j, (end == std::string::npos ? line.size() : end) - j);
            j = end == std::string::npos ? line.size() : end;
        }
        out[key] = value;
        i = j;
    }
    return out;
}

// Absent or unreadable numbers become 0 and do not fail the font, unlike the ids checked by index.
float number(const std::map<std::string, std::string>& a, const char* key) {
    auto it = a.find(key);
    return it == a.end() ? 0.f : std::strtof(it->second.c_str(), nullptr);
}

/// Highest page id a font may use: each page is a picture, and the page table is sized by the
/// highest id, so a hostile id must not make it huge.
constexpr long kMaxPage = 255;
/// Highest character id (the last Unicode code point).
constexpr long kMaxCodePoint = 0x10FFFF;

/// An integer field in [0, max]; 0 when absent. False when the text is no such integer (a
/// negative, fractional, infinite or too large id or page makes the font malformed).
bool index(const std::map<std::string, std::string>& a, const char* key, long max, long& out) {
    out = 0;
    auto it = a.find(key);
    if (it == a.end()) return true;
    const char* text = it->second.c_str();
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so it is zeroed first. "12x" then
    // fails on *end, an empty value on end != text, and page "256" on max.
    errno = 0;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && out >= 0 && out <= max;
}

}  // namespace

std::shared_ptr<const BitmapFont> BitmapFont::load(const std::string& fntFile) {
    FileUtils& files = FileUtils::getInstance();
    const std::string full = files.fullPathForFilename(fntFile);
    if (full.empty()) {
        ENGINE_LOGW(TAG, "font not found: %s", fntFile.c_str());
        return nullptr;
    }
    if (auto it = cache().find(full); it != cache().end()) return it->second;
    // The directory keeps its slash: fonts/a.fnt gives fonts/. Without a slash, npos + 1 wraps to
    // 0 and the directory is empty.
    auto font = parse(files.getStringFromFile(full), full.substr(0, full.find_last_of('/') + 1));
    if (!font) {
        ENGINE_LOGW(TAG, "font %s cannot be read", full.c_str());
        return nullptr;
    }
    cache()[full] = font;
    return font;
}

std::shared_ptr<const BitmapFont> BitmapFont::parse(const std::string& text,
                                                    const std::string& directory) {
    auto font = std::make_shared<BitmapFont>();
    bool haveCommon = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string tag = line.substr(0, space);
        if (space == std::string::npos) continue;
        const auto a = attributesOf(line, space + 1);
        if (tag == "common") {
            font->_lineHeight = number(a, "lineHeight");
            font->_base = number(a, "base");
            haveCommon = true;
        } else if (tag == "page") {
            long id = 0;
            auto file = a.find("file");
            if (!index(a, "id", kMaxPage, id) || file == a.end()) return nullptr;
            Texture2D* page = TextureCache::getInstance().addImage(directory + file->second);
            if (!page) return nullptr;
            // Pages may come in any order. Id 2 arriving first makes three slots, with 0 and 1
            // null until their own lines fill them.
            if (font->_pages.size() <= size_t(id)) font->_pages.resize(size_t(id) + 1);
            font->_pages[id] = page;
        } else if (tag == "char") {
            Char c;
            long id = 0, page = 0;
            if (!index(a, "id", kMaxCodePoint, id) || !index(a, "page", kMaxPage, page)) return nullptr;
            c.rect = Rect(number(a, "x"), number(a, "y"), number(a, "width"), number(a, "height"));
            c.xOffset = number(a, "xoffset");
            c.yOffset = number(a, "yoffset");
            c.xAdvance = number(a, "xadvance");
            c.page = int(page);
            font->_chars[uint32_t(id)] = c;
        } else if (tag == "kerning") {
            long first = 0, second = 0;
            if (!index(a, "first", kMaxCodePoint, first) || !index(a, "second", kMaxCodePoint, second))
                return nullptr;
            // The first code point takes the high 32 bits, so the pairs (65, 86) and (86, 65) get
            // different keys. getKerning must build the key the same way.
            const uint64_t key = (uint64_t(first) << 32) | uint64_t(second);
            font->_kernings[key] = number(a, "amount");
        }
    }
    if (!haveCommon || font->_pages.empty()) return nullptr;
    // Waits until the whole text is read, since a char line may precede its page line. Afterwards
    // the page of every stored character is a loaded one, so it can be passed to getPage.
    for (const auto& [id, c] : font->_chars)
        if (c.page < 0 || size_t(c.page) >= font->_pages.size() || !font->_pages[c.page]) return nullptr;
    return font;
}

void BitmapFont::purgeCache() { cache().clear(); }

const BitmapFont::Char* BitmapFont::findChar(uint32_t codePoint) const {
    auto it = _chars.find(codePoint);
    return it == _chars.end() ? nullptr : &it->second;
}

float BitmapFont::getKerning(uint32_t first, uint32_t second) const {
    auto it = _kernings.find((uint64_t(first) << 32) | second);
    return it == _kernings.end() ? 0.f : it->second;
}

// An index outside the table, negative ones included, makes at() throw; an id skipped by the font
// gives null.
Texture2D* BitmapFont::getPage(int page) const { return _pages.at(size_t(page)); }

}  // namespace engine
