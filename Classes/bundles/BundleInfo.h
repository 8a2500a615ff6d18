#pragma once
// One bundle of the catalogue: what its manifest entry says, and what the app did with it.
// Plain copyable record.

#include <cstdint>
#include <map>
#include <string>

struct BundleInfo {
    /// Every child element of the manifest entry: element name -> element text (an empty
    /// element reads as "").
    std::map<std::string, std::string> attributes;
    std::string id;
    /// Archive file name: relative to the server's base address, or below "bundles/" in
    /// the assets for a local bundle.
    std::string file;
    std::string type;
    bool autoload = false;
    /// The archive is unpacked in the bundle's cache directory.
    bool unpacked = false;
    /// Transient mark while a network manifest is merged.
    bool markedForRemove = false;
    std::string serial;
    /// Set by a merge when the serial differs from the known one.
    bool serialChanged = false;
    int32_t priority = 0;
    /// Bytes the bundle takes in the cache.
    int32_t uncompressedSize = 0;
    /// Seconds since 1970-01-01 UTC.
    int32_t lastUsed = 0;
    /// Streaming location: absolute (contains ":/") or relative to "BundlesSite".
    std::string online;
    /// Set when its download is requested, cleared after unpacking (stays after a failed
    /// download).
    bool downloadRequested = false;
    bool local = false;
    bool updatable = true;
    /// Asked for automatically in this run (not stored): it is not asked for again
    /// automatically, whatever became of it.
    bool autoRequested = false;
    /// Its download failed in this run (not stored); downloadRequested stays set.
    bool downloadFailed = false;
};
