// fontgen: makes a bitmap font (BMFont text ".fnt" plus one PNG page) from a TrueType font.
//
//   fontgen --font FILE.ttf --size PX --out PATH/NAME [--embolden PX] [--outline PX]
//
// Writes PATH/NAME.fnt and PATH/NAME.png. Glyphs are white so labels can tint them.
// --embolden grows every glyph by that many pixels with round joins, which makes the shapes
// fuller and their corners rounder; --outline adds a dark rim of that width around them
// (it stays dark under any tint), for titles over busy pictures.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace {

struct Options {
    std::string font;
    std::string out;
    int size = 32;
    float embolden = 0.f;
    float outline = 0.f;
};

/// A coverage bitmap (0..255) with its placement relative to the pen on the baseline.
struct Coverage {
    int width = 0, height = 0;
    int left = 0, top = 0;  // bitmap's left edge from the pen, top edge above the baseline
    std::vector<uint8_t> alpha;
};

struct Glyph {
    uint32_t codePoint = 0;
    int advance = 0;
    Coverage fill, rim;
    // Placed picture: union of fill and rim boxes.
    int left = 0, top = 0, width = 0, height = 0;
    int x = 0, y = 0;  // in the page
};

constexpr int PADDING = 2;
constexpr uint8_t RIM_R = 38, RIM_G = 30, RIM_B = 64;

/// Characters of the app's texts: printable ASCII, Latin-1 letters and signs, a few quotes.
std::vector<uint32_t> characterSet() {
    std::vector<uint32_t> out;
    for (uint32_t c = 32; c < 127; ++c) out.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) out.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                       0x20ACu, 0x2665u, 0x2605u})
        out.push_back(c);
    return out;
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--font") o.font = value;
        else if (key == "--out") o.out = value;
        else if (key == "--size") o.size = std::atoi(value);
        else if (key == "--embolden") o.embolden = float(std::atof(value));
        else if (key == "--outline") o.outline = float(std::atof(value));
        else return false;
    }
    return !o.font.empty() && !o.out.empty() && o.size > 0 && argc % 2 == 1;
}

/// Renders the glyph's outline grown by `grow` pixels (round joins); 0 = as designed.
bool render(FT_Library library, FT_Face face, FT_UInt index, float grow, Coverage& out) {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL)) return false;
    FT_Glyph glyph;
    if (FT_Get_Glyph(face->glyph, &glyph)) return false;
    if (grow > 0.f && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker stroker;
        FT_Stroker_New(library, &stroker);
        FT_Stroker_Set(stroker, FT_Fixed(grow * 64.f), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);  // outside border, replacing the glyph
        FT_Stroker_Done(stroker);
    }
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
        FT_Done_Glyph(glyph);
        return false;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& b = bitmapGlyph->bitmap;
    out.width = int(b.width);
    out.height = int(b.rows);
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    out.alpha.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.alpha[size_t(y) * out.width], b.buffer + y * b.pitch, size_t(out.width));
    FT_Done_Glyph(glyph);
    return true;
}

uint8_t coverageAt(const Coverage& c, int xFromPen, int yAboveBaseline) {
    const int x = xFromPen - c.left, y = c.top - yAboveBaseline;
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return 0;
    return c.alpha[size_t(y) * c.width + x];
}

/// Shelf packing into a page `width` wide; answers the page height (a multiple of 16).
int pack(std::vector<Glyph>& glyphs, int width) {
    std::vector<Glyph*> order;
    for (Glyph& g : glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int x = PADDING, y = PADDING, shelf = 0;
    for (Glyph* g : order) {
        if (x + g->width + PADDING > width) {
            x = PADDING;
            y += shelf + PADDING;
            shelf = 0;
        }
        g->x = x;
        g->y = y;
        x += g->width + PADDING;
        shelf = std::max(shelf, g->height);
    }
    return (y + shelf + PADDING + 15) / 16 * 16;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: fontgen --font FILE.ttf --size PX --out PATH/NAME "
                     "[--embolden PX] [--outline PX]\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, o.font.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", o.font.c_str());
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(o.size));
    const int grow = int(std::ceil(o.embolden + o.outline));

    std::vector<Glyph> glyphs;
    for (uint32_t cp : characterSet()) {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) continue;
        Glyph g;
        g.codePoint = cp;
        if (!render(library, face, index, o.embolden, g.fill)) continue;
        g.advance = int(std::lround(double(face->glyph->advance.x) / 64.0)) + 2 * grow;
        if (o.outline > 0.f && !render(library, face, index, o.embolden + o.outline, g.rim)) continue;
        const Coverage& box = o.outline > 0.f ? g.rim : g.fill;
        g.left = box.left;
        g.top = box.top;
        g.width = box.width;
        g.height = box.height;
        glyphs.push_back(std::move(g));
    }

    const int pageWidth = o.size >= 64 ? 1024 : 512;
    const int pageHeight = pack(glyphs, pageWidth);
    std::vector<uint8_t> page(size_t(pageWidth) * pageHeight * 4, 0);
    for (const Glyph& g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const int px = g.left + x, py = g.top - y;
                const float fill = coverageAt(g.fill, px, py) / 255.f;
                const float rim = o.outline > 0.f ? coverageAt(g.rim, px, py) / 255.f : 0.f;
                const float alpha = std::max(fill, rim);
                if (alpha <= 0.f) continue;
                // White fill over the dark rim.
                uint8_t* p = &page[(size_t(g.y + y) * pageWidth + g.x + x) * 4];
                p[0] = uint8_t(std::lround(RIM_R + (255 - RIM_R) * fill));
                p[1] = uint8_t(std::lround(RIM_G + (255 - RIM_G) * fill));
                p[2] = uint8_t(std::lround(RIM_B + (255 - RIM_B) * fill));
                p[3] = uint8_t(std::lround(alpha * 255.f));
            }
        }
    }

    const std::string name = o.out.substr(o.out.find_last_of('/') + 1);
    engine::Image image;
    image.initWithRawData(page.data(), page.size(), pageWidth, pageHeight);
    if (!image.saveToFile(o.out + ".png", false)) {
        std::fprintf(stderr, "fontgen: cannot write %s.png\n", o.out.c_str());
        return 1;
    }

    const int ascender = int(std::lround(double(face->size->metrics.ascender) / 64.0));
    const int descender = int(std::lround(double(face->size->metrics.descender) / 64.0));
    const int lineHeight = ascender - descender + 2 * grow;
    const int base = ascender + grow;
    std::ofstream fnt(o.out + ".fnt");
    fnt << "info face=\"" << face->family_name << "\" size=" << o.size << " bold="
        << ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0)
        << " italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 "
           "spacing=" << PADDING << "," << PADDING << "\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageWidth
        << " scaleH=" << pageHeight << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << name << ".png\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    for (const Glyph& g : glyphs) {
        // The glyph's left edge from the pen (the grown rim reaches `grow` past the design's
        // origin, and the advance made room for it), its top edge below the line top.
        fnt << "char id=" << g.codePoint << " x=" << g.x << " y=" << g.y << " width=" << g.width
            << " height=" << g.height << " xoffset=" << (g.left + grow) << " yoffset="
            << (base - g.top) << " xadvance=" << g.advance << " page=0 chnl=15\n";
    }
    std::vector<std::string> kernings;
    if (FT_HAS_KERNING(face)) {
        for (const Glyph& a : glyphs) {
            if (a.codePoint > 126) continue;
            for (const Glyph& b : glyphs) {
                if (b.codePoint > 126) continue;
                FT_Vector k;
                FT_Get_Kerning(face, FT_Get_Char_Index(face, a.codePoint),
                               FT_Get_Char_Index(face, b.codePoint), FT_KERNING_DEFAULT, &k);
                const long amount = std::lround(double(k.x) / 64.0);
                if (amount != 0)
                    kernings.push_back("kerning first=" + std::to_string(a.codePoint) + " second=" +
                                       std::to_string(b.codePoint) + " amount=" +
                                       std::to_string(amount));
            }
        }
    }
    fnt << "kernings count=" << kernings.size() << "\n";
    for (const std::string& k : kernings) fnt << k << "\n";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::printf("fontgen: %s.fnt, %zu glyphs, page %dx%d\n", o.out.c_str(), glyphs.size(),
                pageWidth, pageHeight);
    return 0;
}
