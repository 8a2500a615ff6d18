/*
 * Keeps one shared configuration reader behind static getters and checks setting values given as
 * text. The first lookup loads the file, and later ones reuse it until reset drops it. Separately,
 * settingKind picks the kind a value must have and checkSetting words the complaint; these checks
 * are stricter than CfgReader's own parsing, which accepts trailing text in numbers.
 */
#include "Classes/system/Config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Classes/system/CfgReader.h"

namespace {

// The whole of `text` is one decimal whole number that fits 32 bits.
bool isInt(const std::string& text) {
    // strtoll would skip leading white space, so it is refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old value would reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

// A finite number that a float holds, read from `text` at `at`; `at` moves past it.
bool readFloat(const std::string& text, size_t& at) {
    if (at >= text.size() || std::isspace(static_cast<unsigned char>(text[at]))) return false;
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const float v = std::strtof(start, &end);
    // Refuses "inf" and "nan", which strtof reads, and overflow, which it returns as infinity. On
    // failure at stays put.
    if (end == start || !std::isfinite(v)) return false;
    at += static_cast<size_t>(end - start);
    return true;
}

// scheme://rest: a letter, then letters, digits, "+", "-" or "."; then "://" and at least one
// character, none of them blank or a control character.
bool isAddress(const std::string& text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0 || colon + 3 >= text.size() ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (size_t i = colon + 3; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Config> Config::instance;

Config::Config(const std::string& file) : reader(std::make_unique<CfgReader>(file, "")) {}

// Defined here, where CfgReader is a complete type, as deleting the reader requires.
Config::~Config() = default;

Config* Config::getInstance() {
    // If loading throws, instance stays null and the next call tries again.
    if (instance == nullptr) instance = std::make_unique<Config>(kFile);
    return instance.get();
}

void Config::reset() {
    // Pointers obtained from getInstance dangle after this; the next lookup reads the file again.
    instance.reset();
}

std::string Config::getString(const std::string& key) { return getInstance()->reader->getString(key); }
int32_t Config::getInt(const std::string& key) { return getInstance()->reader->getInt(key); }
float Config::getFloat(const std::string& key) { return getInstance()->reader->getFloat(key); }
engine::Vec2 Config::getPoint(const std::string& key) { return getInstance()->reader->getPoint(key); }

std::string Config::expected(const std::string& kind, const std::string& value) {
    size_t at = 0;
    if (kind == "int" && !isInt(value)) return "a whole number";
    if (kind == "float" && !(readFloat(value, at) && at == value.size())) return "a number";
    if (kind == "bool" && value != "true" && value != "false") return "true or false";
    // ++at steps over one separator of any kind. For "3,4" at goes 1, 2, 3 and ends at the size;
    // "3," fails because nothing is left for y.
    if (kind == "point" && !(readFloat(value, at) && ++at < value.size() && readFloat(value, at) &&
                             at == value.size()))
        return "a point X,Y";
    if (kind == "address" && !isAddress(value)) return "an address such as https://host/path";
    // Kinds not named above, such as "string", accept any value.
    return "";
}

std::string Config::settingKind(const std::string& element, const std::string& packagedValue) {
    // A string whose packaged value is an address may be replaced only by another address.
    return element == "string" && isAddress(packagedValue) ? "address" : element;
}

std::string Config::checkSetting(const std::string& kind, const std::string& key,
                                 const std::string& value) {
    const std::string wanted = expected(kind, value);
    // An empty result means accepted; otherwise, for a float, "--set volume=loud: volume takes a
    // number".
    return wanted.empty() ? "" : "--set " + key + "=" + value + ": " + key + " takes " + wanted;
}
