/*
 * Builds the JSON text by appending to one string, in a single pass over the records in their
 * given order. Text values and attribute keys go through JsonText::quote, while numbers and
 * booleans are written bare.
 */
#include "tools/bundle/IndexJson.h"

#include "Classes/system/JsonText.h"

std::string IndexJson::format(const BundleIndexFile::Contents& contents) {
    const auto boolean = [](bool b) { return b ? "true" : "false"; };
    // The count is the number of records actually held, so it agrees with the list below it.
    std::string out = "{\n  \"version\": " + std::to_string(contents.version) +
                      ",\n  \"maxCacheSize\": " + std::to_string(contents.maxCacheSize) +
                      ",\n  \"count\": " + std::to_string(contents.records.size()) + ",\n  \"bundles\": [";
    bool firstRecord = true;
    for (const auto& record : contents.records) {
        const auto& b = record.info;
        // The separator is written before a record, not after it, so the last one has no trailing
        // comma, which JSON forbids.
        out += firstRecord ? "\n" : ",\n";
        firstRecord = false;
        out += "    {\"id\": " + JsonText::quote(b.id) + ", \"file\": " + JsonText::quote(b.file) + ", \"type\": " + JsonText::quote(b.type) +
               ", \"autoload\": " + boolean(b.autoload) + ", \"unpacked\": " + boolean(b.unpacked) +
               ", \"serial\": " + JsonText::quote(b.serial) + ", \"priority\": " + std::to_string(b.priority) +
               ", \"uncompressedSize\": " + std::to_string(b.uncompressedSize) +
               ", \"lastUsed\": " + std::to_string(b.lastUsed) + ", \"online\": " + JsonText::quote(b.online) +
               ", \"reserved\": " + std::to_string(record.reserved) + ", \"local\": " + boolean(b.local) +
               ", \"updatable\": " + boolean(b.updatable) + ", \"attributes\": {";
        bool firstAttribute = true;
        for (const auto& [key, value] : b.attributes) {
            out += (firstAttribute ? "" : ", ") + JsonText::quote(key) + ": " + JsonText::quote(value);
            firstAttribute = false;
        }
        out += "}}";
    }
    // Without records the bracket closes on the same line, giving "bundles": []; otherwise it gets
    // a line of its own.
    out += contents.records.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}
