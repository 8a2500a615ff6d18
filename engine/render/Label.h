#pragma once
// Text drawn with a bitmap font (BMFont text format: a ".fnt" file and its page pictures).
// Placed by its centre (anchor (0.5, 0.5)). Its content size is the laid-out text block:
// as wide as the line width when one is set, otherwise as wide as the longest line; as high
// as the lines. Lines are aligned left, centred or right within that width. With a line
// width, words wrap at spaces (a word longer than the line is broken between letters); "\n"
// always starts a new line. Tinted by its displayed colour, faded by its displayed opacity.
// Any change of text, font, alignment or line width lays the text out again.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class BitmapFont;

enum class TextHAlignment { LEFT, CENTER, RIGHT };

class Label : public Node {
public:
    /// An empty label without a font.
    static Label* create();
    /// Null (warning line) when the font cannot be loaded. `maxLineWidth` 0 = no wrapping.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment alignment = TextHAlignment::LEFT,
                                   float maxLineWidth = 0.f);

    bool init() override;

    /// Loads the font (resolved through FileUtils; cached); false when it cannot be loaded
    /// (the label keeps its previous font).
    bool setBMFontFilePath(const std::string& fntFile);
    const std::string& getBMFontFilePath() const { return _fontFile; }

    /// UTF-8 text.
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }

    void setAlignment(TextHAlignment alignment);
    TextHAlignment getTextAlignment() const { return _alignment; }

    /// Design units; 0 = lines end only at "\n".
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }

    /// Number of laid-out lines; line height of the font in design units (0 without font).
    int getStringNumLines() const { return _lines; }
    float getLineHeight() const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    friend struct Factory;
    Label() = default;
    ~Label() override;

private:
    struct Glyph {
        Rect quad;  // node space, origin bottom left
        Rect rect;  // in the page picture, pixels, top-left origin
        int page = 0;
    };
    void layout();

    std::shared_ptr<const BitmapFont> _font;
    std::string _fontFile;
    std::string _text;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    float _maxLineWidth = 0.f;
    int _lines = 0;
    std::vector<Glyph> _glyphs;
};

}  // namespace engine
