#pragma once
// What the bundle end-to-end tests check after a start: the index file, read here on its own
// (not through the app's reader), and every bundle folder it calls unpacked, compared file by
// file with the archive as Info-ZIP unpacks it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration-bundles/AppRun.h"

namespace trel_test {

/// The fields of one index record these tests look at.
struct IndexRecord {
    std::string id;
    bool unpacked = false;
    bool local = false;
};

/// Reads "bundles.data" by its byte format (version 18, little-endian integers, strings as
/// length + bytes + NUL); nothing when it is missing, of another version, or does not parse
/// to its end exactly.
inline std::optional<std::vector<IndexRecord>> readIndex(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    size_t at = 0;
    bool ok = true;
    const auto u32 = [&]() -> uint32_t {
        if (at + 4 > bytes.size()) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        at += 4;
        return v;
    };
    const auto byte = [&]() -> uint8_t {
        if (at + 1 > bytes.size()) return ok = false, 0;
        return static_cast<uint8_t>(bytes[at++]);
    };
    const auto text = [&]() -> std::string {
        const uint32_t n = u32();
        if (!ok || n == 0 || at + n > bytes.size()) return ok = false, "";
        std::string s = bytes.substr(at, n);
        at += n;
        return s.substr(0, std::strlen(s.c_str()));
    };
    if (u32() != 18 || !ok) return std::nullopt;
    u32();  // the cache limit
    const uint32_t count = u32();
    std::vector<IndexRecord> records;
    for (uint32_t r = 0; ok && r < count; ++r) {
        IndexRecord record;
        record.id = text();
        text(), text();  // file, type
        byte();          // autoload
        record.unpacked = byte() != 0;
        text();               // serial
        u32(), u32(), u32();  // priority, size, last used
        text();               // online
        byte();               // reserved
        record.local = byte() != 0;
        byte();  // updatable
        const uint32_t attributes = u32();
        for (uint32_t a = 0; ok && a < attributes; ++a) text(), text();
        records.push_back(record);
    }
    if (!ok || at != bytes.size()) return std::nullopt;
    return records;
}

/// The shipped archives below `assetBundles`, unpacked by Info-ZIP into `expected`/ID; their
/// ids, sorted.
inline std::vector<std::string> unpackShippedForComparison(
    const std::filesystem::path& assetBundles, const std::filesystem::path& expected) {
    std::vector<std::string> ids;
    std::filesystem::create_directories(expected);
    for (const auto& e : std::filesystem::directory_iterator(assetBundles)) {
        if (e.path().extension() != ".zip") continue;
        const std::string id = e.path().stem().string();
        const std::string command = "unzip -q -o -P '" + appZipPassword() + "' '" +
                                    e.path().string() + "' -d '" + (expected / id).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

/// Everything wrong with the data folder after a start ("" when nothing is): the index must
/// read, every shipped bundle in it must be unpacked, every unpacked bundle's folder must hold
/// exactly its archive's files, byte for byte, and no temporary archive of a shipped bundle or
/// staging folder may be left.
inline std::string problemsAfterStart(const std::filesystem::path& data,
                                      const std::filesystem::path& expected,
                                      const std::vector<std::string>& shipped) {
    std::string problems;
    const auto index = readIndex(data / "bundles.data");
    if (!index) return "the index does not read\n";
    for (const std::string& id : shipped) {
        bool listed = false;
        for (const IndexRecord& r : *index) listed = listed || (r.id == id && r.unpacked);
        if (!listed) problems += id + " is not unpacked in the index\n";
    }
    for (const IndexRecord& r : *index) {
        if (!r.unpacked) continue;
        const std::filesystem::path got = data / "bundles" / r.id, want = expected / r.id;
        if (!std::filesystem::is_directory(want)) continue;  // not shipped: nothing to compare
        const auto files = filesBelow(want);
        if (filesBelow(got) != files) {
            problems += r.id + ": other files than its archive's (" +
                        std::to_string(filesBelow(got).size()) + " of " +
                        std::to_string(files.size()) + ")\n";
            continue;
        }
        for (const std::string& f : files)
            if (readFile(got / f) != readFile(want / f)) problems += r.id + "/" + f + " differs\n";
    }
    for (const std::string& id : shipped)
        if (std::filesystem::exists(data / (id + ".tmp"))) problems += id + ".tmp left\n";
    if (std::filesystem::exists(data / "bundles.staging")) problems += "bundles.staging left\n";
    return problems;
}

}  // namespace trel_test
