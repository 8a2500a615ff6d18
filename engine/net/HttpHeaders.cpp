/*
 * Keeps header fields as a plain list of pairs, so order and duplicates survive and a lookup is a
 * linear scan that stops at the first match. Both get and has go through find, which folds ASCII
 * letters only. The validity check stands apart: add stores whatever it is given.
 */
#include "engine/net/HttpHeaders.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // strchr also matches the string's terminating NUL, so '\0' has to be ruled out first.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

void HttpHeaders::add(std::string name, std::string value) {
    _fields.emplace_back(std::move(name), std::move(value));
}

const HttpHeaders::Field* HttpHeaders::find(const std::string& name) const {
    for (const Field& field : _fields)
        if (sameName(field.first, name)) return &field;
    return nullptr;
}

const std::string& HttpHeaders::get(const std::string& name) const {
    // Static, so the returned reference stays valid after the call.
    static const std::string none;
    const Field* field = find(name);
    return field != nullptr ? field->second : none;
}

bool HttpHeaders::has(const std::string& name) const {
    return find(name) != nullptr;
}

bool HttpHeaders::isValidField(const std::string& name, const std::string& value) {
    // Field values hold no control characters but the tab (CR and LF would end the field).
    const auto isValueChar = [](char c) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
        // 0x20 test.
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    };
    return !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar) &&
           std::all_of(value.begin(), value.end(), isValueChar);
}

}  // namespace engine
