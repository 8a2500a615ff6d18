#include "Classes/bundles/CachePolicy.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "Classes/bundles/Catalogue.h"

int32_t CachePolicy::totalSize() const {
    // Summed wide and saturated: a sum past the 32-bit range must still read as "too big".
    int64_t total = 0;
    catalogue.forEach([&total](const BundleInfo& info) {
        if (info.unpacked) total += info.uncompressedSize;
    });
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

bool CachePolicy::overLimit() const {
    return totalSize() > catalogue.cacheLimit();
}

const BundleInfo* CachePolicy::evictionCandidate(const std::string& keep) const {
    // Local bundles (the parks a game opens) and autoload ones are never evicted: the next
    // start, or the next automatic download, would only bring them back.
    const BundleInfo* candidate = nullptr;
    catalogue.forEach([&](const BundleInfo& info) {
        if (!info.unpacked || info.autoload || info.local || info.id == keep) return;
        if (candidate == nullptr || info.lastUsed < candidate->lastUsed) candidate = &info;
    });
    return candidate;
}

std::vector<std::string> CachePolicy::removableDownloads(
    const std::vector<std::string>& inUse) const {
    std::vector<std::string> ids;
    catalogue.forEach([&](const BundleInfo& info) {
        const bool downloading = info.downloadRequested && !info.downloadFailed;
        if (Catalogue::isDownload(info) && !downloading &&
            std::find(inUse.begin(), inUse.end(), info.id) == inUse.end())
            ids.push_back(info.id);
    });
    return ids;
}

CachePolicy::Next CachePolicy::nextAutoload() {
    std::vector<BundleInfo*> pending;
    catalogue.forEach([&pending](BundleInfo& info) {
        if ((info.autoload || info.local) && !info.unpacked) pending.push_back(&info);
    });
    std::stable_sort(pending.begin(), pending.end(), [](const BundleInfo* a, const BundleInfo* b) {
        return a->priority > b->priority;
    });
    for (BundleInfo* info : pending) {
        if (info->downloadRequested && !info->downloadFailed) return {nullptr, true};
        // Asked for once in this run already (it failed, or was unpacked and removed since),
        // or a failed download a child asked for: no second automatic try in this run.
        if (info->autoRequested || info->downloadRequested) continue;
        info->autoRequested = true;
        return {info, false};
    }
    return {};
}
