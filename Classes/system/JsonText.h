#pragma once
// JSON string literals for the files we write as JSON (analytics lines, the bundle tool's
// output).

#include <string>

class JsonText {
public:
    /// `text` as a JSON string literal, quotes included; control characters escaped, other
    /// bytes passed through.
    static std::string quote(const std::string& text);
};
