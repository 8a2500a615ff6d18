#pragma once
// One XML configuration file read once, at construction, into a typed key/value table.
//
// Document: the first top-level element `config`; each child is one entry whose element name
// is its kind (string, int, float, bool, point) with the attributes `id` and `value`, and the
// optional `platform` (read only when it equals System::getPlatformString(), or when that name
// is "all") and `target` ("release" is skipped). A later entry with the same id replaces the
// earlier one whole.
//
// Errors are std::runtime_error with exact messages ("Invalid xml", "'config' tag not found",
// "Incomplete tag of type T", "Invalid tag type T", "File F not found", "File F not found in
// bundle B", "Bundle B not found", "String K not found", "Value K is not String", ...). A
// `point` whose parts are not numbers raises std::invalid_argument, one without a y part or
// out of float range std::out_of_range. Nothing is half-filled: a failing constructor throws.
//
// Filled in the constructor and only read afterwards: reads from several threads are safe.

#include <map>
#include <string>

#include "Classes/system/CfgValue.h"
#include "engine/base/Types.h"

class CfgReader {
public:
    /// Reads `file` of `bundle` (empty bundle: the app's assets), resolved with getPath.
    CfgReader(std::string file, std::string bundle);

    /// The path of `file`: with an empty bundle the file itself (a relative path is looked up
    /// in the app's assets, an absolute one on storage); otherwise inside the bundle's cache
    /// directory (BundleDirectories::bundleDirectory, with one "/" between). Raises "Bundle B
    /// not found" when the bundle is not there, "File F not found[ in bundle B]" when the
    /// file does not exist there.
    static std::string getPath(const std::string& bundle, const std::string& file);

    std::string getString(const std::string& key) const;
    int32_t getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    bool getBool(const std::string& key) const;
    engine::Vec2 getPoint(const std::string& key) const;

    /// True only when the key exists and holds that kind.
    bool hasString(const std::string& key) const;
    bool hasInt(const std::string& key) const;
    bool hasFloat(const std::string& key) const;
    bool hasBool(const std::string& key) const;
    bool hasPoint(const std::string& key) const;

private:
    /// `source` names the file in the log line of a parse failure.
    void fillConfig(const std::string& text, const std::string& source);
    const CfgValue& get(const std::string& key, int32_t type, const char* kindName) const;
    bool has(const std::string& key, int32_t type) const;

    std::map<std::string, CfgValue> values;
};
