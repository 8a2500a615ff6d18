#include "Classes/ui/xmlui/Label.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/render/Label.h"

namespace xmlUI {

namespace {

// "r,g,b": each channel is read from the text after the previous comma (from the start of
// the text when there is no further comma) like an integer configuration value (a leading
// decimal integer, saturated to 32 bits), then taken modulo 256. So "7" tints (7, 7, 7) and
// "300,0,0" gives red 44; the text is not validated.
engine::Color3B parseColor(const char* text) {
    const char* first = std::strchr(text, ',');
    const char* second = first != nullptr ? std::strchr(first + 1, ',') : nullptr;
    const auto channel = [text](const char* comma) {
        const long long value = std::strtoll(comma != nullptr ? comma + 1 : text, nullptr, 10);
        const auto integer =
            static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        return static_cast<uint8_t>(integer);  // modulo 256
    };
    return engine::Color3B{channel(nullptr), channel(first), channel(second)};
}

}  // namespace

void Label::setupWidget() {
    auto* label = engine::Label::create();
    node = label;
    skipSize = true;

    if (const char* hAlign = textAttribute("hAlign")) {
        if (std::strlen(hAlign) != 1) {
            throw std::runtime_error("'hAlign' isn't a string of length 1");
        }
        switch (hAlign[0]) {
            case 'C':
                label->setAlignment(engine::TextHAlignment::CENTER);
                break;
            case 'R':
                label->setAlignment(engine::TextHAlignment::RIGHT);
                break;
            // Left: the label hangs from its left-middle point; the text stays left-aligned.
            case 'L':
                label->setAnchorPoint(engine::Vec2(0.f, 0.5f));
                break;
            default:
                throw std::runtime_error("'hAlign' isn't 'L|C|R'");
        }
    }

    const char* font = textAttribute("font");
    if (font == nullptr) throw std::runtime_error("'font' not defined in label node");
    label->setBMFontFilePath(bundlePath + font);

    const float width = floatAttribute("width", 0.f);
    label->setMaxLineWidth(width);
    label->setContentSize(engine::Size(width, 0.f));

    if (const char* color = textAttribute("color")) label->setColor(parseColor(color));

    const char* text = textAttribute("text");
    label->setString(text != nullptr ? text : "");
}

}  // namespace xmlUI
