/*
 * Checks text layout in two ways: drawing tests light up a frame and measure which columns are
 * lit, while plain tests ask labels and a parsed font for their numbers without drawing. A drawing
 * test adds a label to the fixture's scene, calls frame() and reads the result back through
 * litColumns() or pixel(), so a change to a label needs another frame() before it can be measured.
 * The plain tests that load the real font set the search path first and empty the shared font and
 * texture caches at the end.
 */
#include "engine/render/Label.h"

#include "RenderFixture.h"

using namespace engine;
using namespace trel_test;

namespace {

constexpr const char* FONT = "fonts/text_32.fnt";

/// Columns of lit pixels (brighter than half) within rows y0..y1 of the frame.
struct Extent {
    // The start values form an impossible range, so the first lit pixel sets both ends through min
    // and max. With nothing lit maxX stays -1, which is what empty() looks for.
    int minX = 1 << 20, maxX = -1;
    // Both ends are inclusive: columns 10 to 13 give 11.5. The result means nothing for an empty
    // extent.
    float centre() const { return (minX + maxX) * 0.5f; }
    bool empty() const { return maxX < 0; }
};

class LabelDrawing : public RenderFixture {
protected:
    Extent litColumns(int y0, int y1) {
        Extent e;
        const std::vector<uint8_t> px = renderer->readPixels();
        // Both rows are included and nothing clamps them, so they must lie within 0..H-1. Rows
        // count upwards, and the test reads the second of a pixel's four bytes, which is enough
        // for white text.
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < W; ++x)
                if (px[(size_t(y) * W + x) * 4 + 1] > 128) {
                    e.minX = std::min(e.minX, x);
                    e.maxX = std::max(e.maxX, x);
                }
        return e;
    }
};

TEST_P(LabelDrawing, LinesAlignLeftCentreOrRightWithinTheLabel) {
    // Two lines of different widths, the label centred at x = 80: the short line's left
    // edges, centres or right edges follow the long line's.
    Label* label = Label::createWithBMFont(FONT, "I\nHHHH", TextHAlignment::LEFT);
    ASSERT_NE(label, nullptr);
    label->setPosition(80, 60);
    scene->addChild(label);
    const float lineHeight = label->getLineHeight();
    // The bands below leave out four rows at either end, so the line has to be tall enough for
    // some rows to remain.
    ASSERT_GT(lineHeight, 20.f);
    // Top line above y = 60, bottom line below it.
    const int topLo = 60 + 4, topHi = 60 + int(lineHeight) - 4;
    // The gap around y = 60 keeps one line's pixels out of the other's band. A line height of 32,
    // for example, would give rows 64..88 for the top and 32..56 for the bottom.
    const int bottomLo = 60 - int(lineHeight) + 4, bottomHi = 60 - 4;

    struct Case {
        TextHAlignment alignment;
        const char* name;
    };
    for (const Case& c : {Case{TextHAlignment::LEFT, "left"}, Case{TextHAlignment::CENTER, "centre"},
                          Case{TextHAlignment::RIGHT, "right"}}) {
        // The same label is used throughout, so this also checks that text already laid out moves
        // when the alignment changes.
        label->setAlignment(c.alignment);
        frame();
        const Extent top = litColumns(topLo, topHi), bottom = litColumns(bottomLo, bottomHi);
        // An empty extent would turn the widths and centres below into nonsense, so the test stops
        // here.
        ASSERT_FALSE(top.empty() || bottom.empty()) << c.name;
        EXPECT_GT(bottom.maxX - bottom.minX, 3 * (top.maxX - top.minX)) << c.name;
        // The block (the long line) is centred on the label's position.
        EXPECT_NEAR(bottom.centre(), 80.f, 2.f) << c.name;
        switch (c.alignment) {
            case TextHAlignment::LEFT: EXPECT_NEAR(top.minX, bottom.minX, 1) << c.name; break;
            case TextHAlignment::CENTER: EXPECT_NEAR(top.centre(), bottom.centre(), 2.f) << c.name; break;
            case TextHAlignment::RIGHT: EXPECT_NEAR(top.maxX, bottom.maxX, 2) << c.name; break;
        }
    }
}

TEST_P(LabelDrawing, WithALineWidthTextAlignsWithinThatWidth) {
    Label* label = Label::createWithBMFont(FONT, "HI", TextHAlignment::LEFT, 140.f);
    label->setPosition(80, 60);
    scene->addChild(label);
    // The box takes the given width, not that of the text. Centred at x = 80 it runs from 80 - 70
    // = 10 to 80 + 70 = 150, the edges used below.
    EXPECT_EQ(label->getContentSize().width, 140.f);
    const int lo = 60 - 8, hi = 60 + 8;

    frame();
    EXPECT_NEAR(litColumns(lo, hi).minX, 10 + 3, 2);  // box from x = 10; 'H' starts 3 in
    label->setAlignment(TextHAlignment::RIGHT);
    frame();
    EXPECT_NEAR(litColumns(lo, hi).maxX, 150 - 3, 2);  // 'I' ends 2 short of its advance
    label->setAlignment(TextHAlignment::CENTER);
    frame();
    EXPECT_NEAR(litColumns(lo, hi).centre(), 80.f, 2.f);
}

TEST_P(LabelDrawing, TurnedLabelTurnsItsGlyphs) {
    // An "L" a quarter turn clockwise: its stem lies along the top, its foot hangs down at
    // the left.
    Label* label = Label::createWithBMFont(FONT, "L");
    label->setPosition(80, 60);
    label->setRotation(90.f);
    scene->addChild(label);
    frame();
    // Both start beyond the opposite end of the frame, so the first lit row sets them both.
    int top = -1, bottom = H;
    for (int y = 0; y < H; ++y)
        if (!litColumns(y, y).empty()) top = std::max(top, y), bottom = std::min(bottom, y);
    // This also fails when nothing is lit (-1 against H + 10), before the rows near top and bottom
    // are used as indices.
    ASSERT_GT(top, bottom + 10);
    const Extent stem = litColumns(top - 2, top), foot = litColumns(bottom, bottom + 2);
    // The wide part must be on top: a turn the other way would put the narrow foot there instead.
    EXPECT_GE(stem.maxX - stem.minX, 15);
    EXPECT_LE(foot.maxX - foot.minX, 6);
    EXPECT_NEAR(foot.minX, stem.minX, 1);
}

TEST_P(LabelDrawing, ColourTintsTheWhiteGlyphs) {
    Label* label = Label::createWithBMFont(FONT, "HHH");
    label->setPosition(80, 60);
    label->setColor({255, 0, 0});
    scene->addChild(label);
    frame();
    // The middle of the first H's left stem.
    const float left = 80.f - label->getContentSize().width * 0.5f;
    // Four pixels in from the label's left edge, on its middle row, which the upright stem
    // crosses.
    const Color4B stem = pixel(int(left) + 4, 60);
    EXPECT_GT(stem.r, 200);
    EXPECT_LT(stem.g, 30);
    EXPECT_LT(stem.b, 30);
}

TEST(Label, WrapsWordsAtTheLineWidthAndBreaksOverlongWords) {
    FileUtils::getInstance().setSearchPaths({std::string(TREL_SOURCE_DIR) + "/assets/"});
    Label* label = Label::createWithBMFont(FONT, "HH HH HH");
    ASSERT_NE(label, nullptr);
    const float h = label->getLineHeight();
    // The widths in the cases are fractions of this measured line, so they don't depend on the
    // font's exact advances.
    const float oneLine = label->getContentSize().width;  // 6 H and 2 spaces
    EXPECT_EQ(label->getStringNumLines(), 1);
    EXPECT_EQ(label->getContentSize().height, h);

    struct Case {
        const char* text;
        float width;
        int lines;
    };
    // A width of 0 means no wrapping. At 0.45 of the full line one "HH" fits (about a third) but
    // two with a space (about two thirds) do not. An empty line between two breaks counts as a
    // line, while empty text has none.
    const Case cases[] = {
        {"HH HH HH", 0.f, 1},
        {"HH HH HH", oneLine - 1.f, 2},       // the last word moves down
        {"HH HH HH", oneLine * 0.45f, 3},     // one word per line
        {"HHHHHHHH", oneLine * 0.45f, 3},     // a word longer than the line is broken
        {"HH\nHH", 0.f, 2},                   // a line break always starts a new line
        {"HH\n\nHH", 1000.f, 3},
        {"", 0.f, 0},
    };
    // One label goes through the cases in turn, so lines left over from the previous text or width
    // would show up as a wrong count.
    for (const Case& c : cases) {
        label->setMaxLineWidth(c.width);
        label->setString(c.text);
        EXPECT_EQ(label->getStringNumLines(), c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(label->getContentSize().height, h * float(c.lines)) << c.text;
        // With a limit the content is as wide as the limit, however short the text. Without one
        // the width follows the text, so it isn't checked here.
        if (c.width > 0.f) {
            EXPECT_EQ(label->getContentSize().width, c.width) << c.text;
        }
    }
    BitmapFont::purgeCache();
    TextureCache::getInstance().removeAllTextures();
}

TEST(Label, ChangingTheTextLaysItOutAgain) {
    FileUtils::getInstance().setSearchPaths({std::string(TREL_SOURCE_DIR) + "/assets/"});
    Label* label = Label::createWithBMFont(FONT, "H");
    const float one = label->getContentSize().width;
    label->setString("HHHH");
    EXPECT_EQ(label->getString(), "HHHH");
    EXPECT_NEAR(label->getContentSize().width, 4 * one, 4.f);
    // The drawing tests rely on this default when they take the position as the label's centre.
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    BitmapFont::purgeCache();
    TextureCache::getInstance().removeAllTextures();
}

TEST(Label, MissingFontGivesNoLabelAndKeepsAnEmptyOne) {
    FileUtils::getInstance().setSearchPaths({std::string(TREL_SOURCE_DIR) + "/assets/"});
    // The factory gives null for a missing font, while the setter returns false and leaves a label
    // that still stores its text but lays out no lines.
    EXPECT_EQ(Label::createWithBMFont("fonts/none.fnt", "x"), nullptr);
    Label* label = Label::create();
    EXPECT_FALSE(label->setBMFontFilePath("fonts/none.fnt"));
    label->setString("text without a font");
    EXPECT_EQ(label->getString(), "text without a font");
    EXPECT_EQ(label->getStringNumLines(), 0);
}

TEST(BitmapFont, ParsesCharsKerningsAndQuotedPageNames) {
    const std::string dir = scratchDir();
    // The page picture has to exist before parsing, since a missing page makes the parse fail. The
    // space in its name shows that a quoted value isn't split.
    solidPicture("page with space.png", 8, 8, WHITE);
    const std::string fnt =
        "info face=\"Test Face\" size=8\n"
        "common lineHeight=10 base=8 scaleW=8 scaleH=8 pages=1\n"
        "page id=0 file=\"page with space.png\"\n"
        "chars count=2\n"
        "char id=65 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=2 xadvance=5 page=0 chnl=15\n"
        "char id=66 x=0 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
        "kernings count=1\n"
        "kerning first=65 second=66 amount=-2\n";
    auto font = BitmapFont::parse(fnt, dir);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getLineHeight(), 10.f);
    EXPECT_EQ(font->getBase(), 8.f);
    const BitmapFont::Char* a = font->findChar('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(a->xOffset, -1.f);
    EXPECT_EQ(a->xAdvance, 5.f);
    EXPECT_EQ(font->findChar('C'), nullptr);
    EXPECT_EQ(font->getKerning('A', 'B'), -2.f);
    // Kerning belongs to an ordered pair: A then B is listed, B then A is not and so gives 0.
    EXPECT_EQ(font->getKerning('B', 'A'), 0.f);
    // A page that does not exist, or no common line, makes the font unusable.
    EXPECT_EQ(BitmapFont::parse("common lineHeight=1 base=1\npage id=0 file=\"nope.png\"\n", dir), nullptr);
    // The page exists this time, so the absent common line alone causes the failure.
    EXPECT_EQ(BitmapFont::parse("page id=0 file=\"page with space.png\"\n", dir), nullptr);
    TextureCache::getInstance().removeAllTextures();
}

TREL_RENDER_BACKENDS(LabelDrawing);

}  // namespace
