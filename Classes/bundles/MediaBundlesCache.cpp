// MediaBundles: the index file "bundles.data" (its bytes: BundleIndexFile) and the cache
// policy (eviction, removal after a manifest merge, automatic downloads).
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/system/DirUtils.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"

// Keeps the media cache within its size limit and its records in step with the folders on disk.
// The methods share the bundles map, where the unpacked flag decides whether an entry counts
// towards the total and can be evicted. Eviction picks the least recently used entry, deletes its
// folder, clears the flag and saves the index, while the entry itself stays so the bundle can be
// fetched again. Only the clean-up of marked entries erases records. Automatic downloads start one
// per call, and trimming waits until none is left to start.
void MediaBundles::saveBundleInfo() {
    if (!BundleIndexFile::write(bundleInfoFile(), BundleIndexFile::encode(maxCacheSize, bundles)))
        ENGINE_LOGW("MediaBundles", "writing the bundle index %s failed", bundleInfoFile().c_str());
}

bool MediaBundles::loadBundleInfo() {
    const std::optional<std::vector<uint8_t>> data = BundleIndexFile::read(bundleInfoFile());
    BundleIndexFile::Contents contents;
    // An unreadable file counts as damaged here, but a missing index and one of another version
    // are both dropped below without a warning.
    const BundleIndexFile::Status status =
        data ? BundleIndexFile::decode(*data, contents) : BundleIndexFile::Status::Damaged;
    // A record naming a directory outside the cache can only come from damage.
    const bool safe = std::all_of(contents.records.begin(), contents.records.end(),
                                  [](const auto& r) { return BundleId::isSafe(r.info.id); });
    if (!data || status != BundleIndexFile::Status::Ok || !safe) {
        if (data && status != BundleIndexFile::Status::OtherVersion)
            ENGINE_LOGW("MediaBundles", "bundle index %s is damaged; starting afresh", bundleInfoFile().c_str());
        // Without a usable index no record describes the folders on disk, so they go too, and
        // false tells the caller to build the records another way.
        clearBundleCache();
        return false;
    }
    setLimit(contents.maxCacheSize);
    // Entries are assigned by id, so a repeated id in the index leaves the last record standing.
    for (auto& record : contents.records) bundles[record.info.id] = std::move(record.info);
    return true;
}

// Two unpacked bundles of 1,500,000,000 bytes give 2,147,483,647 here, where a 32-bit sum would
// wrap to a negative number and pass as under the limit.
int32_t MediaBundles::totalCacheSize() {
    // Summed wide and saturated: a sum past the 32-bit range must still read as "too big".
    int64_t total = 0;
    for (const auto& [id, info] : bundles)
        if (info.unpacked) total += info.uncompressedSize;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void MediaBundles::reduceCacheIfNeeded(const std::string& keep) {
    System* system = System::getInstance();
    // The total is taken again after each removal: with a limit of 100 and bundles of 60, 50 and
    // 30, oldest first, 140 drops to 80 and the loop ends.
    for (int32_t total = totalCacheSize(); total > maxCacheSize; total = totalCacheSize()) {
        // Tested before the events, so nothing is reported when no bundle may go; it also ends the
        // loop if protected bundles alone exceed the limit.
        if (evictionCandidate(keep) == nullptr) return;
        system->designEvent("MediaBundles:ReduceCache", total);
        system->trackEvent("MediaBundles", "reduceCache", "", total);
        removeOldestBundle(keep);
    }
}

const MediaBundles::BundleInfo* MediaBundles::evictionCandidate(const std::string& keep) const {
    // Local bundles (the parks a game opens) and autoload ones are never evicted: the next
    // start, or the next automatic download, would only bring them back.
    const BundleInfo* candidate = nullptr;
    for (const auto& [id, info] : bundles) {
        if (!info.unpacked || info.autoload || info.local || id == keep) continue;
        // The strict comparison keeps the first entry in map order when two were last used at the
        // same time.
        if (candidate == nullptr || info.lastUsed < candidate->lastUsed) candidate = &info;
    }
    return candidate;
}

bool MediaBundles::removeOldestBundle(const std::string& keep) {
    const BundleInfo* candidate = evictionCandidate(keep);
    if (candidate == nullptr) return false;
    removeBundle(candidate->id);
    return true;
}

void MediaBundles::removeBundle(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return;
    removeFromDevice(it->second);
    saveBundleInfo();
}

// Leaves saving the index to the caller, so a caller removing several bundles can write it once.
void MediaBundles::removeFromDevice(BundleInfo& info) {
    System* system = System::getInstance();
    system->dirUtils()->rmdir(bundlePath(info.id).c_str());
    info.unpacked = false;
    system->designEvent("MediaBundles:Remove:" + info.id, info.uncompressedSize);
    system->trackEvent("MediaBundles", "remove", info.id, info.uncompressedSize);
}

// First half of a mark and sweep: an entry whose mark is not cleared before removeOldBundles runs
// is erased there with its folder.
void MediaBundles::markAllBundlesForRemove() {
    for (auto& [id, info] : bundles) info.markedForRemove = true;
}

void MediaBundles::removeOldBundles() {
    DirUtils* dirs = System::getInstance()->dirUtils();
    for (auto it = bundles.begin(); it != bundles.end();) {
        BundleInfo& info = it->second;
        if (info.markedForRemove) {
            dirs->rmdir(bundlePath(info.id).c_str());
            // erase returns the next entry, so the loop must continue without the increment below.
            it = bundles.erase(it);
            continue;
        }
        // A changed serial makes the unpacked files outdated, but the record stays and counts as
        // not unpacked, which lets checkAutoload pick it up again.
        if (info.serialChanged && info.updatable) {
            dirs->rmdir(bundlePath(info.id).c_str());
            info.unpacked = false;
        }
        ++it;
    }
}

void MediaBundles::clearBundleCache() {
    System* system = System::getInstance();
    system->dirUtils()->rmdir(cacheRoot().c_str());
    system->designEvent("MediaBundles:TrashAllCache", 0);
    system->trackEvent("MediaBundles", "trachAllCache", "", 0);
}

void MediaBundles::checkAutoload(const std::string& keep) {
    if (!automatic) {
        reduceCacheIfNeeded(keep);
        return;
    }
    std::vector<BundleInfo*> pending;
    for (auto& [id, info] : bundles)
        if ((info.autoload || info.local) && !info.unpacked) pending.push_back(&info);
    // Highest priority first, ties in map order: priorities 5, 9, 5 are tried as 9, then the two
    // fives as they stood.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const BundleInfo* a, const BundleInfo* b) { return a->priority > b->priority; });
    for (BundleInfo* info : pending) {
        if (info->downloadRequested && !info->downloadFailed) return;  // one at a time
        // Asked for once in this run already (it failed, or was unpacked and removed since),
        // or a failed download a child asked for: no second automatic try in this run.
        if (info->autoRequested || info->downloadRequested) continue;
        // Set before the download starts, so a call that comes back here meanwhile does not ask
        // for the same bundle twice.
        info->autoRequested = true;
        downloadBundle(info->id);
        return;
    }
    reduceCacheIfNeeded(keep);
}

// --- The parents' choices ---------------------------------------------------------------------

void MediaBundles::setAutomaticDownloads(bool on) {
    // Worked out before the member changes, so only a switch from off to on starts a download;
    // repeating on does nothing.
    const bool resume = on && !automatic;
    automatic = on;
    if (resume && ready) checkAutoload();
}

void MediaBundles::setChosenCacheLimit(int32_t bytes) {
    // Zero means no choice was made, and a negative value becomes zero; the limit in force then
    // stays as it is.
    chosenLimit = std::max(bytes, 0);
    if (chosenLimit == 0) return;
    maxCacheSize = chosenLimit;
    if (ready) reduceCacheIfNeeded();
}

const std::vector<std::string>& MediaBundles::downloadTypes() {
    static const std::vector<std::string> types = {"video", "clip", "park"};
    return types;
}

std::map<std::string, int64_t> MediaBundles::downloadedSizes() const {
    std::map<std::string, int64_t> sizes;
    // Each type gets its entry up front, so one with no downloads still shows as 0, and the count
    // test below keeps other types out of the result.
    for (const std::string& type : downloadTypes()) sizes[type] = 0;
    for (const auto& [id, info] : bundles)
        if (info.unpacked && !info.local && sizes.count(info.type))
            sizes[info.type] += info.uncompressedSize;
    return sizes;
}

// Unlike eviction, this spares no autoload bundle; local ones, those in use and those with a
// download under way stay. The result adds up recorded sizes, not bytes measured on disk.
int64_t MediaBundles::removeDownloads(const std::vector<std::string>& inUse) {
    const std::vector<std::string>& types = downloadTypes();
    int64_t freed = 0;
    for (auto& [id, info] : bundles) {
        const bool downloading = info.downloadRequested && !info.downloadFailed;
        if (!info.unpacked || info.local || downloading ||
            std::find(types.begin(), types.end(), info.type) == types.end() ||
            std::find(inUse.begin(), inUse.end(), id) != inUse.end())
            continue;
        freed += info.uncompressedSize;
        removeFromDevice(info);
    }
    saveBundleInfo();
    return freed;
}
