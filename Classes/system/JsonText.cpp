/*
 * Builds the literal byte by byte; with line breaks escaped, a quoted text stays on one line.
 */
#include "Classes/system/JsonText.h"

#include <cstdio>

std::string JsonText::quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, as plain char may be signed: UTF-8 bytes from 0x80 up would then compare below
        // 0x20 and be escaped.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}
