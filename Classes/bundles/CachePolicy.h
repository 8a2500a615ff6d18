#pragma once
// The cache policy over the catalogue: how much the unpacked bundles take, which one goes
// first when they take too much, and which bundle is asked for next automatically. It decides;
// MediaBundles removes and downloads.

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/bundles/BundleInfo.h"

class Catalogue;

class CachePolicy {
public:
    explicit CachePolicy(Catalogue& catalogue) : catalogue(catalogue) {}

    /// Sum of uncompressedSize over unpacked bundles, saturated to the 32-bit range.
    int32_t totalSize() const;
    /// True while totalSize() exceeds the catalogue's cache limit.
    bool overLimit() const;
    /// The least recently used unpacked bundle that is neither autoload nor local nor `keep`
    /// (on equal lastUsed the smaller id), or null when none is eligible.
    const BundleInfo* evictionCandidate(const std::string& keep) const;
    /// The downloads the parents may remove (Catalogue::isDownload) that can come back: not
    /// downloading now and not in `inUse`; in id order.
    std::vector<std::string> removableDownloads(const std::vector<std::string>& inUse) const;

    /// The next automatic download: the highest-priority pending bundle (autoload or local,
    /// not unpacked, not asked for automatically yet in this run, not a failed download a
    /// child asked for), marked as asked for. `busy` when one of them is downloading still
    /// (one at a time: nothing is chosen then).
    struct Next {
        BundleInfo* bundle = nullptr;
        bool busy = false;
    };
    Next nextAutoload();

private:
    Catalogue& catalogue;
};
