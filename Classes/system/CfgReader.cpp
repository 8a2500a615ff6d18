/*
 * Loads one XML configuration file into a table of typed values and answers lookups from it. The
 * constructor resolves the path, reads the text and passes it to fillConfig, which drops entries
 * meant for other platforms or for release and converts the rest by their element name. The
 * getters share one strict lookup that throws for a missing key or another type, while the has
 * methods share one that answers false in both cases.
 */
#include "Classes/system/CfgReader.h"

#include <tinyxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "Classes/system/BundleDirectories.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace {

// Leading white space, an optional sign and decimal digits; no digits read as 0. Values
// beyond the 32-bit range saturate.
int32_t readInt(const char* text) {
    // Text after the digits is ignored, so "12abc" reads as 12. strtoll itself stops at the limits
    // of long long, so even a longer number ends up clamped here: "3000000000" gives 2147483647.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// "x<any one character>y": std::stof raises invalid_argument for a part that is not a
// number and out_of_range for a float overflow; substr raises out_of_range when nothing
// follows x.
engine::Vec2 readPoint(const std::string& text) {
    // used counts the characters x took up, and the + 1 steps over the separator: for "1.5,-2"
    // used is 3 and y is read from "-2". For "10," the rest is empty, so stof raises
    // invalid_argument.
    size_t used = 0;
    const float x = std::stof(text, &used);
    const float y = std::stof(text.substr(used + 1));
    return {x, y};
}

}  // namespace

CfgReader::CfgReader(std::string file, std::string bundle) {
    auto& files = engine::FileUtils::getInstance();
    const std::string path = getPath(bundle, file);
    fillConfig(files.getStringFromFile(path), files.fullPathForFilename(path));
}

std::string CfgReader::getPath(const std::string& bundle, const std::string& file) {
    std::string base;
    if (!bundle.empty()) {
        BundleDirectories* bundles = System::getInstance()->bundleDirectories();
        // Having no bundle directories at all counts the same as a bundle that is not there, and
        // ends in the same error.
        const std::optional<std::string> directory =
            bundles != nullptr ? bundles->bundleDirectory(bundle) : std::nullopt;
        if (!directory) throw std::runtime_error("Bundle " + bundle + " not found");
        base = *directory;
        // Gives exactly one "/" before the file name even if the directory already ends in one.
        if (base.empty() || base.back() != '/') base += '/';
    }
    std::string candidate = base + file;
    if (engine::FileUtils::getInstance().isFileExist(candidate)) return candidate;
    if (!bundle.empty()) throw std::runtime_error("File " + file + " not found in bundle " + bundle);
    throw std::runtime_error("File " + file + " not found");
}

void CfgReader::fillConfig(const std::string& text, const std::string& source) {
    // The first argument turns on entity processing, so "&amp;" in a value arrives as "&". White
    // space kept as text nodes does no harm below, where only elements are visited.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (text.empty() || doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        // The message itself stays as it is; this line tells the author where to look.
        ENGINE_LOGE("CfgReader", "%s:%d: %s", source.c_str(), doc.ErrorLineNum(),
                    text.empty() ? "the file is empty" : doc.ErrorStr());
        throw std::runtime_error("Invalid xml");
    }
    const tinyxml2::XMLElement* config = doc.FirstChildElement("config");
    if (config == nullptr) throw std::runtime_error("'config' tag not found");

    const std::string platformName = System::getInstance()->getPlatformString();
    for (const tinyxml2::XMLElement* e = config->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        const std::string kind = e->Name();
        const char* id = e->Attribute("id");
        const char* value = e->Attribute("value");
        const char* platform = e->Attribute("platform");
        const char* target = e->Attribute("target");
        // Checked before the platform and target filters, so an incomplete entry fails the load
        // even where it would be skipped. An unknown kind is noticed only after them, so a skipped
        // entry may have one.
        if (id == nullptr || value == nullptr)
            throw std::runtime_error("Incomplete tag of type " + kind);
        // When the platform name is "all", entries for every platform are taken, and of several
        // with one id the last in the file wins.
        if (platform != nullptr && platformName != "all" && platformName != platform) continue;
        // Any other target, or none, keeps the entry.
        if (target != nullptr && std::string(target) == "release") continue;

        // Made anew for each entry, so no field carries over from the one before.
        CfgValue v;
        if (kind == "string") {
            v.type = CfgValue::String;
            v.stringValue = value;
        } else if (kind == "int") {
            v.type = CfgValue::Int;
            v.intValue = readInt(value);
        } else if (kind == "float") {
            v.type = CfgValue::Float;
            // Unlike a point's parts, text without a number does not throw here but reads as 0.
            v.floatValue = static_cast<float>(std::strtod(value, nullptr));
        } else if (kind == "bool") {
            v.type = CfgValue::Bool;
            // Only the exact text "true" counts; "True" or "1" silently become false.
            v.boolValue = std::string(value) == "true";
        } else if (kind == "point") {
            v.type = CfgValue::Point;
            v.pointValue = readPoint(value);
        } else {
            throw std::runtime_error("Invalid tag type " + kind);
        }
        values[id] = std::move(v);
    }
}

// Types are not converted: asking for a float where the entry is an int throws. kindName only
// words the message, as in "String title not found". The reference points into the table and is
// valid only while the reader lives.
const CfgValue& CfgReader::get(const std::string& key, int32_t type, const char* kindName) const {
    const auto it = values.find(key);
    if (it == values.end()) throw std::runtime_error(std::string(kindName) + " " + key + " not found");
    if (it->second.type != type)
        throw std::runtime_error("Value " + key + " is not " + kindName);
    return it->second;
}

// Lets a caller test for an optional key without having to catch the getter's exception.
bool CfgReader::has(const std::string& key, int32_t type) const {
    const auto it = values.find(key);
    return it != values.end() && it->second.type == type;
}

// In each getter the type, the kind word and the field returned must belong together, since the
// other fields hold only their initial values.
std::string CfgReader::getString(const std::string& key) const {
    return get(key, CfgValue::String, "String").stringValue;
}
int32_t CfgReader::getInt(const std::string& key) const {
    return get(key, CfgValue::Int, "Int").intValue;
}
float CfgReader::getFloat(const std::string& key) const {
    return get(key, CfgValue::Float, "Float").floatValue;
}
bool CfgReader::getBool(const std::string& key) const {
    return get(key, CfgValue::Bool, "Bool").boolValue;
}
engine::Vec2 CfgReader::getPoint(const std::string& key) const {
    return get(key, CfgValue::Point, "Point").pointValue;
}

bool CfgReader::hasString(const std::string& key) const { return has(key, CfgValue::String); }
bool CfgReader::hasInt(const std::string& key) const { return has(key, CfgValue::Int); }
bool CfgReader::hasFloat(const std::string& key) const { return has(key, CfgValue::Float); }
bool CfgReader::hasBool(const std::string& key) const { return has(key, CfgValue::Bool); }
bool CfgReader::hasPoint(const std::string& key) const { return has(key, CfgValue::Point); }
