/*
 * Lays UTF-8 text out as glyph quads in node space and draws them from the font's page pictures.
 * Changes to text, font, alignment or line width end in layout(), which decodes the text, breaks
 * it into lines, measures and aligns them, and refills _glyphs, _lines and the content size.
 * draw() only reads that result, adding the transform, colour and opacity of the moment, so those
 * can change without a new layout.
 */
#include "engine/render/Label.h"

#include <algorithm>

#include "engine/render/BitmapFont.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {

/// Code points of UTF-8 text; a malformed byte stands for itself (Latin-1).
std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask strips the length bits from the lead byte. For the bytes C3 A9 it leaves 3, and
        // the loop makes that 3 * 64 + 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // A sequence cut off by the end of the text is malformed; testing this first keeps the
        // loop from reading past the end.
        bool ok = i + extra < s.size() || extra == 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            ok = (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        // A stray byte from 0x80 to 0xBF has no extra bytes and is caught by the second test. Only
        // one byte is consumed, so decoding resumes at the very next one.
        if (!ok || (extra == 0 && c >= 0x80)) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += size_t(extra) + 1;
        }
    }
    return out;
}

bool isSpace(uint32_t c) {
    return c == ' ' || c == '\t';
}

/// Lines of code points: "\n" breaks, and with a width, greedy wrapping at spaces.
std::vector<std::vector<uint32_t>> breakLines(const BitmapFont& font,
                                              const std::vector<uint32_t>& text, float maxWidth) {
    // Starting with one line keeps lines.back() valid; text ending in "\n" therefore yields a
    // last, empty line.
    std::vector<std::vector<uint32_t>> lines(1);
    auto advance = [&](uint32_t c) {
        const BitmapFont::Char* ch = font.findChar(c);
        return ch ? ch->xAdvance : 0.f;
    };
    float width = 0.f;   // pen position on the current line
    size_t breakAt = 0;  // index in the line just after its last space (0 = none)
    for (uint32_t c : text) {
        std::vector<uint32_t>& line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            width = 0.f;
            breakAt = 0;
            continue;
        }
        const float w = advance(c) + (line.empty() ? 0.f : font.getKerning(line.back(), c));
        // A space never causes a wrap, so spaces may run past the width. The test for an empty
        // line lets each line take at least one character, even one wider than maxWidth.
        if (maxWidth > 0.f && !isSpace(c) && !line.empty() && width + w > maxWidth) {
            std::vector<uint32_t> rest;
            // With a space on the line, everything after it moves down; otherwise `rest` stays
            // empty and the word is split before c. With advances of 10 and a width of 45, "ab cd"
            // overflows at "d": "c" moves down, "ab" stays, and "d" then joins "c".
            if (breakAt > 0) {
                rest.assign(line.begin() + long(breakAt), line.end());
                line.resize(breakAt);
            }
            while (!line.empty() && isSpace(line.back())) line.pop_back();
            // This may reallocate `lines` and leave the reference `line` dangling, so `current` is
            // fetched anew below.
            lines.push_back(rest);
            width = 0.f;
            for (size_t k = 0; k < rest.size(); ++k)
                width += advance(rest[k]) + (k ? font.getKerning(rest[k - 1], rest[k]) : 0.f);
            breakAt = 0;
        }
        std::vector<uint32_t>& current = lines.back();
        // Computed again instead of reusing w, because after a wrap the character may have a
        // different left neighbour, or none, to kern against.
        width += advance(c) + (current.empty() ? 0.f : font.getKerning(current.back(), c));
        current.push_back(c);
        if (isSpace(c)) breakAt = current.size();
    }
    return lines;
}

}  // namespace

Label::~Label() = default;

Label* Label::create() {
    return engine::create<Label>();
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text,
                               TextHAlignment alignment, float maxLineWidth) {
    Label* label = create();
    if (!label->setBMFontFilePath(fntFile)) return nullptr;  // the label goes with the pool
    label->_text = text;
    label->_alignment = alignment;
    label->_maxLineWidth = maxLineWidth;
    // The layout run by setBMFontFilePath saw no text yet, so the fields set directly above need
    // this one.
    label->layout();
    return label;
}

bool Label::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Label::setBMFontFilePath(const std::string& fntFile) {
    // Held in a local first, so a failed load leaves _font and _fontFile untouched.
    auto font = BitmapFont::load(fntFile);
    if (!font) return false;
    _font = std::move(font);
    _fontFile = fntFile;
    layout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == _text) return;
    _text = text;
    layout();
}

void Label::setAlignment(TextHAlignment alignment) {
    _alignment = alignment;
    layout();
}

void Label::setMaxLineWidth(float width) {
    _maxLineWidth = std::max(0.f, width);
    layout();
}

float Label::getLineHeight() const {
    return _font ? _font->getLineHeight() : 0.f;
}

void Label::layout() {
    _glyphs.clear();
    _lines = 0;
    // Without a font or text the block has no lines and no height but keeps the set line width.
    if (!_font || _text.empty()) {
        setContentSize(Size(_maxLineWidth, 0.f));
        return;
    }
    const BitmapFont& font = *_font;
    const auto lines = breakLines(font, decodeUtf8(_text), _maxLineWidth);

    // Widths without trailing spaces decide the alignment.
    std::vector<float> widths;
    float widest = 0.f;
    for (const auto& line : lines) {
        float pen = 0.f, right = 0.f;
        for (size_t k = 0; k < line.size(); ++k) {
            if (k) pen += font.getKerning(line[k - 1], line[k]);
            const BitmapFont::Char* c = font.findChar(line[k]);
            if (!c) continue;
            pen += c->xAdvance;
            // The pen moves over spaces but `right` does not: "ab" and two spaces at 10 each end
            // with pen 40 and right 20.
            if (!isSpace(line[k])) right = pen;
        }
        widths.push_back(right);
        widest = std::max(widest, right);
    }
    const float blockWidth = _maxLineWidth > 0.f ? _maxLineWidth : widest;
    const float lineHeight = font.getLineHeight();
    const float blockHeight = lineHeight * float(lines.size());
    _lines = int(lines.size());

    for (size_t i = 0; i < lines.size(); ++i) {
        // In a block 100 wide, a line of 60 has slack 40 and starts at 0, 20 or 40 for left,
        // centre or right. The pen must advance here just as in the measuring loop, or lines would
        // miss their edge.
        const float slack = blockWidth - widths[i];
        float pen = _alignment == TextHAlignment::LEFT     ? 0.f
                    : _alignment == TextHAlignment::CENTER ? slack * 0.5f
                                                           : slack;
        // Node space has y up, so the first line has the highest top: three lines of 20 have tops
        // 60, 40 and 20.
        const float top = blockHeight - lineHeight * float(i);
        const auto& line = lines[i];
        for (size_t k = 0; k < line.size(); ++k) {
            if (k) pen += font.getKerning(line[k - 1], line[k]);
            const BitmapFont::Char* c = font.findChar(line[k]);
            if (!c) continue;
            // A character with an empty picture, as a space often is, gets no quad but still moves
            // the pen.
            if (c->rect.size.width > 0.f && c->rect.size.height > 0.f) {
                const float x = pen + c->xOffset;
                // The font measures down from the line top, while the quad needs its bottom edge:
                // top 60, offset 4 and height 12 give 44.
                const float y = top - c->yOffset - c->rect.size.height;
                _glyphs.push_back(
                    {Rect(x, y, c->rect.size.width, c->rect.size.height), c->rect, c->page});
            }
            pen += c->xAdvance;
        }
    }
    setContentSize(Size(blockWidth, blockHeight));
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (_glyphs.empty()) return;
    const Color3B c3 = getDisplayedColor();
    const Color4B color{c3.r, c3.g, c3.b, getDisplayedOpacity()};
    std::vector<Renderer::Quad> quads;
    // One batch per page picture.
    int page = _glyphs.front().page;
    auto flush = [&] {
        renderer.drawQuads(_font->getPage(page), quads.data(), quads.size());
        quads.clear();
    };
    for (const Glyph& g : _glyphs) {
        if (g.page != page) {
            // Must run before `page` changes, since flush draws the gathered quads with the page
            // they were collected for.
            flush();
            page = g.page;
        }
        const Texture2D* tex = _font->getPage(g.page);
        const float tw = float(tex->getPixelsWide()), th = float(tex->getPixelsHigh());
        const float u0 = g.rect.getMinX() / tw, u1 = g.rect.getMaxX() / tw;
        const float v0 = g.rect.getMinY() / th, v1 = g.rect.getMaxY() / th;
        const Rect& r = g.quad;
        // Corners run from bottom left through bottom right and top right to top left. The bottom
        // corners take v1, the larger value, because page pictures count rows from the top.
        quads.push_back({{nodeToWorld.apply(Vec2(r.getMinX(), r.getMinY())),
                          nodeToWorld.apply(Vec2(r.getMaxX(), r.getMinY())),
                          nodeToWorld.apply(Vec2(r.getMaxX(), r.getMaxY())),
                          nodeToWorld.apply(Vec2(r.getMinX(), r.getMaxY()))},
                         {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}},
                         color});
    }
    // The loop flushes only on a page change, so the last batch is still waiting here.
    flush();
}

}  // namespace engine
