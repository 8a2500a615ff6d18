// MediaBundles: the index file "bundles.data" and the cache policy (eviction, removal after a
// manifest merge, automatic downloads).
//
// Index file: little-endian 32-bit integers; booleans one byte; a string is a 32-bit length N
// (text bytes + 1) followed by the text and a 0 byte. Header: version 18, the cache limit, the
// record count; then the records in id order (see saveBundleInfo for the field order).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "Classes/system/DirUtils.h"
#include "Classes/system/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"

namespace {

// Must change whenever the record layout changes: loadBundleInfo refuses a file with any other
// number and clears the cache instead of misreading it.
constexpr int32_t kIndexVersion = 18;

class IndexWriter {
public:
    // Lowest byte first, whatever the machine's own order: 18 is stored as the bytes 18, 0, 0, 0.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void flag(bool v) { bytes.push_back(v ? 1 : 0); }
    // The stored length counts the closing 0 byte, so "ab" takes seven bytes: the length 3 in
    // four, then a, b and 0.
    void text(const std::string& s) {
        u32(static_cast<uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

// Reads within the loaded file only: a length or count that does not fit what is left marks
// the file as damaged, and nothing is allocated beyond the file's own size.
class IndexReader {
public:
    // Keeps a reference, not a copy, so the vector must outlive the reader.
    explicit IndexReader(const std::vector<uint8_t>& data) : bytes(data) {}

    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        // The cast comes before the shift because a byte would otherwise be promoted to signed
        // int, and the top byte could be shifted into its sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool flag(bool& v) {
        if (left() < 1) return false;
        v = bytes[pos++] != 0;
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        // The length is compared with what is left after its own four bytes, before any text is
        // touched.
        if (!u32(n) || n > left()) return false;
        const auto* begin = reinterpret_cast<const char*>(bytes.data() + pos);
        // Stops at the first 0 byte, which drops the terminator. The position still advances by
        // the full stored length, so the next field is found even if the text holds an earlier 0;
        // a length of 0 gives an empty string.
        s.assign(begin, std::find(begin, begin + n, '\0'));
        pos += n;
        return true;
    }
    // Cannot wrap below zero, since each read checks this before it moves the position.
    size_t left() const { return bytes.size() - pos; }

private:
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
};

// An empty file yields an empty vector, not nullopt; loadBundleInfo then rejects it when the
// version cannot be read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t piece[16384];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return data;
}

// Reads the fields in exactly the order saveBundleInfo writes them; a change to one side needs the
// same change to the other. The first field that does not fit ends the chain, and the caller
// discards the half-filled record.
bool readRecord(IndexReader& in, MediaBundles::BundleInfo& info) {
    bool reserved = false;
    uint32_t attributeCount = 0;
    if (!(in.text(info.id) && in.text(info.file) && in.text(info.type) && in.flag(info.autoload) &&
          in.flag(info.unpacked) && in.text(info.serial) && in.i32(info.priority) &&
          in.i32(info.uncompressedSize) && in.i32(info.lastUsed) && in.text(info.online) &&
          in.flag(reserved) && in.flag(info.local) && in.flag(info.updatable) &&
          in.u32(attributeCount)))
        return false;
    // A record naming a directory outside the cache could only come from damage.
    if (!MediaBundles::isSafeBundleId(info.id)) return false;
    // The count comes from the file, but each round uses up at least eight bytes (two lengths) or
    // fails, so a huge count ends as soon as the data runs out.
    for (uint32_t i = 0; i < attributeCount; ++i) {
        std::string key, value;
        if (!in.text(key) || !in.text(value)) return false;
        info.attributes[key] = value;
    }
    return true;
}

}  // namespace

// Builds the whole index in memory first, so the file is opened only once every byte is ready.
// Failures are logged and not reported to the caller; the catalogue in memory stays as it is.
void MediaBundles::saveBundleInfo() {
    IndexWriter out;
    out.i32(kIndexVersion);
    out.i32(maxCacheSize);
    out.u32(static_cast<uint32_t>(bundles.size()));
    for (const auto& [id, info] : bundles) {
        out.text(info.id);
        out.text(info.file);
        out.text(info.type);
        out.flag(info.autoload);
        out.flag(info.unpacked);
        out.text(info.serial);
        out.i32(info.priority);
        out.i32(info.uncompressedSize);
        out.i32(info.lastUsed);
        out.text(info.online);
        out.flag(false);  // reserved
        out.flag(info.local);
        out.flag(info.updatable);
        out.u32(static_cast<uint32_t>(info.attributes.size()));
        for (const auto& [key, value] : info.attributes) {
            out.text(key);
            out.text(value);
        }
    }

    // Written beside the index and renamed over it, so an interrupted write never leaves a
    // damaged index. (".new" cannot collide with a bundle's "<id>.tmp" archive.)
    const std::string path = bundleInfoFile();
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        ENGINE_LOGW("MediaBundles", "cannot write the bundle index %s", temporary.c_str());
        return;
    }
    const bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), f) == out.bytes.size();
    // fclose writes out what is still buffered, so a full disk may show up only here. It is called
    // even after a short write, so the handle is released either way.
    const bool closed = std::fclose(f) == 0;
    // The rename is tried only after a complete write and close; on failure the previous index
    // stays in place and the temporary file is removed.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ENGINE_LOGW("MediaBundles", "writing the bundle index %s failed", path.c_str());
        System::getInstance()->dirUtils()->unlink(temporary.c_str());
    }
}

// Fills the catalogue from the index, or clears the cache directory and answers false when the
// index is missing, damaged or of another version.
bool MediaBundles::loadBundleInfo() {
    const std::optional<std::vector<uint8_t>> data = readWholeFile(bundleInfoFile());
    if (!data) {
        clearBundleCache();
        return false;
    }
    IndexReader in(*data);
    int32_t version = 0;
    int32_t storedLimit = 0;
    uint32_t count = 0;
    bool usable = in.i32(version) && version == kIndexVersion && in.i32(storedLimit) && in.u32(count);
    // Records gather here first, so damage in the last one leaves the catalogue and the limit
    // untouched.
    std::map<std::string, BundleInfo> records;
    for (uint32_t i = 0; usable && i < count; ++i) {
        BundleInfo info;
        usable = readRecord(in, info);
        if (usable) records[info.id] = std::move(info);
    }
    if (!usable) {
        // An index of another version is dropped without a warning; only one with the current
        // number counts as damaged.
        if (version == kIndexVersion)
            ENGINE_LOGW("MediaBundles", "bundle index %s is damaged; starting afresh",
                        bundleInfoFile().c_str());
        clearBundleCache();
        return false;
    }
    maxCacheSize = storedLimit;
    for (auto& [id, info] : records) bundles[id] = std::move(info);
    return true;
}

// Counts unpacked bundles only. Two of 1,500,000,000 bytes sum to 3,000,000,000, which is answered
// as 2,147,483,647 instead of wrapping to a negative number.
int32_t MediaBundles::totalCacheSize() {
    // Summed wide and saturated: a sum past the 32-bit range must still read as "too big".
    int64_t total = 0;
    for (const auto& [id, info] : bundles)
        if (info.unpacked) total += info.uncompressedSize;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// Evicts one bundle per round and sums again. With a limit of 100 and 140 unpacked, removing a
// bundle of 60 leaves 80 and ends the loop.
void MediaBundles::reduceCacheIfNeeded() {
    System* system = System::getInstance();
    for (int32_t total = totalCacheSize(); total > maxCacheSize; total = totalCacheSize()) {
        const bool anyUnpacked = std::any_of(bundles.begin(), bundles.end(),
                                             [](const auto& entry) { return entry.second.unpacked; });
        // With a negative limit even an empty cache is over it; without this exit the loop would
        // never end.
        if (!anyUnpacked) return;
        system->designEvent("MediaBundles:ReduceCache", total);
        system->trackEvent("MediaBundles", "reduceCache", "", total);
        removeOldestBundle();
    }
}

void MediaBundles::removeOldestBundle() {
    const BundleInfo* candidate = nullptr;
    for (const auto& [id, info] : bundles) {
        if (!info.unpacked) continue;
        if (candidate == nullptr) {
            candidate = &info;
        } else if (!info.autoload && !info.local && info.lastUsed < candidate->lastUsed) {
            candidate = &info;
        }
    }
    // Null only when nothing is unpacked, a case reduceCacheIfNeeded rules out before it calls.
    if (candidate != nullptr) removeBundle(candidate->id);
}

// Deletes the files but keeps the record, marked as not unpacked, so the bundle stays known and
// can be downloaded again. Unknown ids are ignored. The index is saved on each removal.
void MediaBundles::removeBundle(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return;
    System* system = System::getInstance();
    system->dirUtils()->rmdir(bundlePath(id).c_str());
    it->second.unpacked = false;
    system->designEvent("MediaBundles:Remove:" + id, it->second.uncompressedSize);
    system->trackEvent("MediaBundles", "remove", id, it->second.uncompressedSize);
    saveBundleInfo();
}

// First half of a mark and sweep: the mark must be cleared on every bundle worth keeping before
// removeOldBundles runs, or that bundle is erased.
void MediaBundles::markAllBundlesForRemove() {
    for (auto& [id, info] : bundles) info.markedForRemove = true;
}

void MediaBundles::removeOldBundles() {
    DirUtils* dirs = System::getInstance()->dirUtils();
    for (auto it = bundles.begin(); it != bundles.end();) {
        BundleInfo& info = it->second;
        if (info.markedForRemove) {
            dirs->rmdir(bundlePath(info.id).c_str());
            // erase destroys the record `info` refers to and returns the next position, so the
            // loop must go on without using `info` or advancing again.
            it = bundles.erase(it);
            continue;
        }
        // The unpacked copy is out of date: its files go, but the record stays for a new download.
        // A bundle that is not updatable keeps its old files.
        if (info.serialChanged && info.updatable) {
            dirs->rmdir(bundlePath(info.id).c_str());
            info.unpacked = false;
        }
        ++it;
    }
}

// Works on the disk only; the records in `bundles` are not changed. A missing directory is
// harmless, as rmdir then does nothing.
void MediaBundles::clearBundleCache() {
    System* system = System::getInstance();
    system->dirUtils()->rmdir(cacheRoot().c_str());
    system->designEvent("MediaBundles:TrashAllCache", 0);
    system->trackEvent("MediaBundles", "trachAllCache", "", 0);
}

// Starts at most one download per call, for the missing autoload bundle of highest priority; the
// others wait for later calls. The cache is trimmed only when none is missing.
void MediaBundles::checkAutoload() {
    std::vector<const BundleInfo*> pending;
    for (const auto& [id, info] : bundles)
        if (info.autoload && !info.unpacked) pending.push_back(&info);
    // Stable, so bundles of equal priority keep their catalogue order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const BundleInfo* a, const BundleInfo* b) { return a->priority > b->priority; });
    if (pending.empty()) {
        reduceCacheIfNeeded();
        return;
    }
    downloadBundle(pending.front()->id);
}
