#pragma once
// Every bundle the latest manifest listed, by id: the merge of manifests, the questions the
// screens ask of the records, and the records' form in the index file. The id -> record map
// stays inside; callers reach records by id. Knows nothing of files, the network or threads:
// MediaBundles does those and keeps the one Catalogue.
//
// Bundle ids become path components. A manifest entry whose id is not a safe path component
// (BundleId::isSafe) is ignored like an entry without an id.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/BundleInfo.h"

class Catalogue {
public:
    /// `defaultCacheLimit` (bytes) stands when a manifest's config names none.
    explicit Catalogue(int32_t defaultCacheLimit);

    // --- Manifest ---------------------------------------------------------------------------
    /// Parses a manifest and merges it (config element, then bundles). False when the text has
    /// no `bundles` root; nothing changes then. Removes nothing.
    bool loadManifest(const std::string& text);
    /// Merges one entry: new ids are inserted; known ids keep id, unpacked, lastUsed and
    /// downloadRequested, and take the rest (attributes are written key by key).
    void merge(BundleInfo info);
    /// Marks every record; a merge clears the mark of each entry it lists.
    void markAllForRemove();

    // --- Records ----------------------------------------------------------------------------
    /// The record of `id`, or null.
    const BundleInfo* find(const std::string& id) const;
    BundleInfo* find(const std::string& id);
    /// The record of `id`; std::out_of_range when there is none.
    const BundleInfo& at(const std::string& id) const;
    BundleInfo& at(const std::string& id);
    /// The record of `id`, inserted (empty but for its id) when there is none.
    BundleInfo& record(const std::string& id);
    /// Every id, in id order (byte-wise).
    std::vector<std::string> ids() const;
    size_t count(const std::string& id) const { return records.count(id); }
    size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    /// Drops one record; the others stay where they are.
    void erase(const std::string& id) { records.erase(id); }
    void clear() { records.clear(); }
    /// Calls `visit(record)` for every record in id order (byte-wise).
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const auto& entry : records) visit(entry.second);
    }
    template <typename Visit>
    void forEach(Visit&& visit) {
        for (auto& entry : records) visit(entry.second);
    }
    /// Drops every record `drop(record)` answers true for.
    template <typename Drop>
    void eraseIf(Drop&& drop) {
        for (auto it = records.begin(); it != records.end();)
            it = drop(it->second) ? records.erase(it) : std::next(it);
    }

    // --- Queries (unknown ids answer false / "") --------------------------------------------
    /// The thumbnail's bundle (attribute "thumbBundle") is known and unpacked.
    bool haveBundleThumb(const std::string& id) const;
    std::string bundleType(const std::string& id) const;
    std::string getBundleAttribute(const std::string& id, const std::string& name) const;
    std::string bundleTitle(const std::string& id) const;
    std::string bundleSubtitle(const std::string& id) const;
    /// Ids of every bundle of exactly that type, in id order.
    std::vector<std::string> getBundlesByType(const std::string& type) const;
    bool isUnpacked(const std::string& id) const;
    /// Its download failed in this run.
    bool downloadFailed(const std::string& id) const;

    // --- Downloads the parents see ----------------------------------------------------------
    /// The bundle types whose downloads the parents see and may remove: "video", "clip", "park".
    static const std::vector<std::string>& downloadTypes();
    /// A download the parents see: unpacked, not shipped with the app (local), of one of
    /// downloadTypes().
    static bool isDownload(const BundleInfo& info);
    /// Bytes the downloads of each of downloadTypes() take on the device (by the records'
    /// uncompressedSize); every one of the types is there, 0 when none of it is downloaded.
    std::map<std::string, int64_t> downloadedSizes() const;

    // --- Cache limit and index file ---------------------------------------------------------
    /// Bytes the unpacked bundles may take together: the chosen limit when there is one, else
    /// the one a manifest, the index file or setCacheLimit gave last.
    int32_t cacheLimit() const { return chosenLimit > 0 ? chosenLimit : limit; }
    void setCacheLimit(int32_t bytes) { limit = bytes; }
    /// The limit the parents chose (bytes; 0 or less: none). While one is chosen, it stands over
    /// every other; the index file keeps the other one.
    void chooseCacheLimit(int32_t bytes) { chosenLimit = bytes > 0 ? bytes : 0; }
    /// The index file's bytes (BundleIndexFile) for the limit and every record.
    std::vector<uint8_t> indexBytes() const;
    /// Takes the limit and the records of a decoded index file (a record replaces the known
    /// one of its id).
    void takeIndex(BundleIndexFile::Contents&& contents);

private:
    std::map<std::string, BundleInfo> records;
    int32_t limit;
    int32_t defaultLimit;
    int32_t chosenLimit = 0;
};
