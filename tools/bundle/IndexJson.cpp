#include "tools/bundle/IndexJson.h"

#include <cstdio>

std::string IndexJson::quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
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

std::string IndexJson::format(const BundleIndexFile::Contents& contents) {
    const auto boolean = [](bool b) { return b ? "true" : "false"; };
    std::string out = "{\n  \"version\": " + std::to_string(contents.version) +
                      ",\n  \"maxCacheSize\": " + std::to_string(contents.maxCacheSize) +
                      ",\n  \"count\": " + std::to_string(contents.records.size()) + ",\n  \"bundles\": [";
    bool firstRecord = true;
    for (const auto& record : contents.records) {
        const auto& b = record.info;
        out += firstRecord ? "\n" : ",\n";
        firstRecord = false;
        out += "    {\"id\": " + quote(b.id) + ", \"file\": " + quote(b.file) + ", \"type\": " + quote(b.type) +
               ", \"autoload\": " + boolean(b.autoload) + ", \"unpacked\": " + boolean(b.unpacked) +
               ", \"serial\": " + quote(b.serial) + ", \"priority\": " + std::to_string(b.priority) +
               ", \"uncompressedSize\": " + std::to_string(b.uncompressedSize) +
               ", \"lastUsed\": " + std::to_string(b.lastUsed) + ", \"online\": " + quote(b.online) +
               ", \"reserved\": " + std::to_string(record.reserved) + ", \"local\": " + boolean(b.local) +
               ", \"updatable\": " + boolean(b.updatable) + ", \"attributes\": {";
        bool firstAttribute = true;
        for (const auto& [key, value] : b.attributes) {
            out += (firstAttribute ? "" : ", ") + quote(key) + ": " + quote(value);
            firstAttribute = false;
        }
        out += "}}";
    }
    out += contents.records.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}
