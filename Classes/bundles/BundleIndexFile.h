#pragma once
// The byte format of the bundle index file "bundles.data", shared by the catalogue and the
// bundle tool's `index` command.
//
// Little-endian 32-bit integers; booleans one byte (0/1 written, non-zero reads true); a string
// is an unsigned 32-bit length N (text bytes + 1) and N bytes: the text and a 0 byte (read up
// to the first 0 among them). Header: version (18), cache limit, record count. Each record:
// id, file, type, autoload, unpacked, serial, priority, uncompressedSize, lastUsed, online,
// a reserved byte (0), local, updatable, attribute count, then (key, value) string pairs in
// key order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Classes/bundles/BundleInfo.h"

class BundleIndexFile {
public:
    static constexpr int32_t kVersion = 18;

    struct Record {
        BundleInfo info;  // transient flags false
        uint8_t reserved = 0;
    };
    struct Contents {
        int32_t version = 0;
        int32_t maxCacheSize = 0;
        std::vector<Record> records;  // in file order
    };
    enum class Status { Ok, OtherVersion, Damaged };

    /// The file's bytes for the catalogue (records in id order).
    static std::vector<uint8_t> encode(int32_t maxCacheSize,
                                       const std::map<std::string, BundleInfo>& bundles);
    /// Reads `bytes`; Damaged when any length or count does not fit them (nothing is allocated
    /// beyond their size), OtherVersion when the version word is not 18 (`out.version` set).
    /// Bytes after the last record are ignored.
    static Status decode(const std::vector<uint8_t>& bytes, Contents& out);

    /// The whole file, or nothing when it cannot be opened or read.
    static std::optional<std::vector<uint8_t>> read(const std::string& path);
    /// Writes a temporary file beside `path` (path + ".new", which no bundle archive name
    /// "<id>.tmp" can equal) and renames it over `path`, so a reader never sees half a file.
    /// False (and no change to `path`) on any failure.
    static bool write(const std::string& path, const std::vector<uint8_t>& bytes);
};
