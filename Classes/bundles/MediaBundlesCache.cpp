// MediaBundles: the index file "bundles.data" (its bytes: BundleIndexFile) and the cache
// policy (eviction, removal after a manifest merge, automatic downloads).
#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/system/DirUtils.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"

void MediaBundles::saveBundleInfo() {
    if (!BundleIndexFile::write(bundleInfoFile(), BundleIndexFile::encode(maxCacheSize, bundles)))
        ENGINE_LOGW("MediaBundles", "writing the bundle index %s failed", bundleInfoFile().c_str());
}

bool MediaBundles::loadBundleInfo() {
    const std::optional<std::vector<uint8_t>> data = BundleIndexFile::read(bundleInfoFile());
    BundleIndexFile::Contents contents;
    const BundleIndexFile::Status status =
        data ? BundleIndexFile::decode(*data, contents) : BundleIndexFile::Status::Damaged;
    // A record naming a directory outside the cache can only come from damage.
    const bool safe = std::all_of(contents.records.begin(), contents.records.end(),
                                  [](const auto& r) { return BundleId::isSafe(r.info.id); });
    if (!data || status != BundleIndexFile::Status::Ok || !safe) {
        if (data && status != BundleIndexFile::Status::OtherVersion)
            ENGINE_LOGW("MediaBundles", "bundle index %s is damaged; starting afresh", bundleInfoFile().c_str());
        clearBundleCache();
        return false;
    }
    maxCacheSize = contents.maxCacheSize;
    for (auto& record : contents.records) {
        record.info.uncompressedSize = std::max<int32_t>(0, record.info.uncompressedSize);
        bundles[record.info.id] = std::move(record.info);
    }
    return true;
}

int32_t MediaBundles::totalCacheSize() {
    // Summed wide and saturated: a sum past the 32-bit range must still read as "too big".
    int64_t total = 0;
    for (const auto& [id, info] : bundles)
        if (info.unpacked) total += info.uncompressedSize;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void MediaBundles::reduceCacheIfNeeded(const std::string& keep) {
    System* system = System::getInstance();
    for (int32_t total = totalCacheSize(); total > maxCacheSize; total = totalCacheSize()) {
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
    System* system = System::getInstance();
    removeBundleFolder(id);
    it->second.unpacked = false;
    system->designEvent("MediaBundles:Remove:" + id, it->second.uncompressedSize);
    system->trackEvent("MediaBundles", "remove", id, it->second.uncompressedSize);
    saveBundleInfo();
}

void MediaBundles::markAllBundlesForRemove() {
    for (auto& [id, info] : bundles) info.markedForRemove = true;
}

void MediaBundles::removeOldBundles() {
    for (auto it = bundles.begin(); it != bundles.end();) {
        BundleInfo& info = it->second;
        if (shipped.count(info.id) != 0) {
            // The assets hold it: a manifest that leaves it out does not take it away (the park
            // a game opens), and it stays what it is, shipped.
            info.markedForRemove = false;
            info.local = true;
        }
        if (info.markedForRemove) {
            removeBundleFolder(info.id);
            it = bundles.erase(it);
            continue;
        }
        if (info.serialChanged && info.updatable) {
            removeBundleFolder(info.id);
            info.unpacked = false;
        }
        ++it;
    }
}

void MediaBundles::removeBundleFolder(const std::string& id) {
    DirUtils* dirs = System::getInstance()->dirUtils();
    dirs->unlink(completionPath(id).c_str());  // first: a folder without its mark is not whole
    dirs->rmdir(bundlePath(id).c_str());
}

void MediaBundles::clearBundleCache() {
    System* system = System::getInstance();
    // Only what the app made goes: the folders its marks name, then the marks. Anything else
    // below the cache root (a user's file, a folder of an earlier version) stays, and so does
    // the root when it is not empty then.
    namespace fs = std::filesystem;
    const fs::path marks = fs::path(completionPath("x")).parent_path();
    std::error_code ec;
    std::vector<std::string> ids;
    for (fs::directory_iterator it(marks, ec), end; !ec && it != end; it.increment(ec))
        if (BundleId::isSafe(it->path().filename().string()) && it->path().extension() != ".part")
            ids.push_back(it->path().filename().string());
    for (const std::string& id : ids) removeBundleFolder(id);
    system->dirUtils()->rmdir(marks.c_str());
    fs::remove(cacheRoot(), ec);  // only when empty
    system->designEvent("MediaBundles:TrashAllCache", 0);
    system->trackEvent("MediaBundles", "trachAllCache", "", 0);
}

void MediaBundles::checkAutoload(const std::string& keep) {
    std::vector<BundleInfo*> pending;
    for (auto& [id, info] : bundles)
        if ((info.autoload || info.local) && !info.unpacked) pending.push_back(&info);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const BundleInfo* a, const BundleInfo* b) { return a->priority > b->priority; });
    for (BundleInfo* info : pending) {
        if (info->downloadRequested && !info->downloadFailed) return;  // one at a time
        // Asked for once in this run already (it failed, or was unpacked and removed since),
        // or a failed download a child asked for: no second automatic try in this run.
        if (info->autoRequested || info->downloadRequested) continue;
        info->autoRequested = true;
        downloadBundle(info->id);
        return;
    }
    reduceCacheIfNeeded(keep);
}
