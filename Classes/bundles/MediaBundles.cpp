// MediaBundles: construction, queries, download actions, the cache and the index file. The
// unpacking and the start-up worker are in MediaBundlesStart.cpp.
#include "Classes/bundles/MediaBundles.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "Classes/bundles/BundleCompletion.h"
#include "Classes/bundles/BundleEnvironment.h"
#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/IDownloadUpdates.h"
#include "Classes/system/Config.h"
#include "Classes/system/DirUtils.h"
#include "engine/base/Log.h"

MediaBundles::MediaBundles(BundleEnvironment& environment, const std::string& site,
                           const std::string& contentKey_)
    : env(environment), records(Config::getInt("MaxCacheSize")), contentKey(contentKey_) {
    access = engine::RefPtr<HttpBundleAccess>::adopt(new HttpBundleAccess(this, site, env));
    if (contentKey.empty())
        ENGINE_LOGW("MediaBundles",
                    "no ContentKey is configured: manifests and archives from %s are not verified",
                    site.c_str());
}

MediaBundles::~MediaBundles() {
    unpacker.stop();
    // What the dropped jobs would have tidied. Not through the environment: at the end of the
    // process the file layer it asks may be gone already.
    if (lastQueued) removeEmptyRoots(*lastQueued);
    alive.reset();
    stopWorker();
    // Requests still under way keep the server access alive; their results must not reach
    // a service that is gone.
    access->setResponse(nullptr);
}

BundlePaths MediaBundles::paths() const {
    return BundlePaths(env.writableRoot());
}

void MediaBundles::setListener(IDownloadUpdates* newListener) {
    listener = newListener;
}

void MediaBundles::removeListener(IDownloadUpdates* old) {
    if (listener == old) listener = nullptr;
}

// --- Queries ----------------------------------------------------------------------------------

bool MediaBundles::haveBundle(const std::string& id) {
    const BundleInfo* info = records.find(id);
    if (info == nullptr) return false;
    if (info->unpacked) return true;
    return !info->online.empty() && env.isConnected();
}

std::string MediaBundles::bundleVideoFile(const std::string& id) {
    const BundleInfo* info = records.find(id);
    if (info == nullptr) return "";
    if (!info->online.empty() && !info->unpacked && env.isConnected()) {
        if (info->online.find(":/") != std::string::npos) return info->online;
        return Config::getString("BundlesSite") + "/" + info->online;
    }
    return paths().bundlePath(id) + "/video.mp4";
}

std::string MediaBundles::bundleThumbFile(const std::string& id) const {
    const BundleInfo* info = records.find(id);
    if (info == nullptr) return "";
    const auto thumbBundle = info->attributes.find("thumbBundle");
    const auto thumbFile = info->attributes.find("thumbFile");
    if (thumbBundle == info->attributes.end() || thumbFile == info->attributes.end()) return "";
    if (records.find(thumbBundle->second) == nullptr) return "";
    // Read from the manifest as it stands: a name that could leave the bundle's folder
    // ("../../home/someone/photo.png") names no thumbnail.
    if (!BundleId::isSafeRelativePath(thumbFile->second)) return "";
    return paths().bundlePath(thumbBundle->second) + "/" + thumbFile->second;
}

std::optional<std::string> MediaBundles::bundleDirectory(const std::string& id) {
    if (!haveBundle(id)) return std::nullopt;
    return paths().bundlePath(id);
}

// --- Actions ----------------------------------------------------------------------------------

void MediaBundles::usedBundle(const std::string& id) {
    if (BundleInfo* info = records.find(id))
        info->lastUsed = static_cast<int32_t>(std::time(nullptr));
}

void MediaBundles::downloadBundle(const std::string& id) {
    requestDownload(id, false);
}

void MediaBundles::requestDownload(const std::string& id, bool resume) {
    BundleInfo* info = records.find(id);
    if (info == nullptr || info->downloadRequested) return;
    info->downloadRequested = true;
    if (unpacking(id)) {
        askedDuringUnpacking[id] = resume;
        return;
    }
    env.designEvent("MediaBundles:Download:" + id, info->uncompressedSize);
    env.trackEvent("MediaBundles", "download", id, info->uncompressedSize);
    const auto size = static_cast<unsigned>(info->uncompressedSize);
    const ExpectedArchive expected = expectedArchive(*info);
    if (resume) {
        access->resumeBundle(id, info->serial, info->file.c_str(), size, expected);
    } else {
        access->getBundle(id, info->serial, info->file.c_str(), size, expected);
    }
}

ExpectedArchive MediaBundles::expectedArchive(const BundleInfo& info) const {
    ExpectedArchive expected;
    expected.required = !contentKey.empty();
    if (const auto sha = info.attributes.find("sha256"); sha != info.attributes.end()) {
        expected.sha256 = sha->second;
        std::transform(expected.sha256.begin(), expected.sha256.end(), expected.sha256.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    if (const auto size = info.attributes.find("archiveSize"); size != info.attributes.end()) {
        const std::string& text = size->second;
        const bool digits = !text.empty() && text.size() <= 18 &&
                            std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
        if (digits) expected.bytes = std::stoll(text);
    }
    return expected;
}

bool MediaBundles::retryDownload(const std::string& id) {
    BundleInfo* info = records.find(id);
    if (info == nullptr || !info->downloadFailed) return false;
    info->downloadFailed = false;
    info->downloadRequested = false;
    requestDownload(id, true);
    return true;
}

// --- The server access's results ----------------------------------------------------------------

ManifestTrust MediaBundles::manifestTrust() const {
    return ManifestTrust(contentKey, paths().manifestVersionFile());
}

std::optional<ManifestTrust::Accepted> MediaBundles::acceptedManifest(std::string_view text) {
    std::string reason;
    std::optional<ManifestTrust::Accepted> accepted = manifestTrust().check(text, reason);
    if (!accepted) env.qualityEvent("MediaBundles:manifestRefused", reason.c_str());
    return accepted;
}

void MediaBundles::parseManifest(const char* text) {
    const std::optional<ManifestTrust::Accepted> accepted = acceptedManifest(text);
    if (!accepted) return;
    records.markAllForRemove();
    if (!records.loadManifest(std::string(accepted->body))) return;
    removeOldBundles();
    saveBundleInfo();
    manifestTrust().remember(accepted->version);
    checkAutoload();
}

void MediaBundles::downloadUpdate(std::string id, float progress) {
    if (listener == nullptr) return;
    const BundleInfo* info = records.find(id);
    if (info == nullptr) return;  // dropped by a manifest while downloading
    listener->downloadProgress(id, info->type, progress);
}

void MediaBundles::downloadFailed(std::string id) {
    BundleInfo* info = records.find(id);
    if (info == nullptr) return;  // dropped by a manifest while downloading
    info->downloadFailed = true;
    checkAutoload();
}

void MediaBundles::unpackBundle(std::string id, const char* archivePath) {
    const BundleInfo* info = records.find(id);
    const int32_t size = info != nullptr ? info->uncompressedSize : 0;
    env.designEvent("MediaBundles:Unpack:" + id, size);
    env.trackEvent("MediaBundles", "unpack", id, size);
    if (info == nullptr) {
        unzipBundle(id, archivePath);  // deletes the archive of a bundle no longer listed
        afterDownloadUnpacked(id);
        return;
    }
    unpackingNow.insert(id);
    auto job = std::make_shared<Unpacking>(unpackingOf(*info, archivePath));
    lastQueued = job->layout;
    BundleEnvironment& environment = env;
    unpacker.add([this, job, &environment,
                  alive = std::weak_ptr<int>(alive)](const std::atomic<bool>& stop) {
        unpackStaged(*job, environment, stop);
        if (job->stopped) return;
        environment.postToMainThread([this, job, alive] {
            if (alive.expired()) return;  // the service went before the end arrived
            unpackingNow.erase(job->id);
            finishUnpacking(*job, true);
            afterDownloadUnpacked(job->id);
        });
    });
}

void MediaBundles::afterDownloadUnpacked(const std::string& id) {
    const auto asked = askedDuringUnpacking.find(id);
    if (asked != askedDuringUnpacking.end()) {
        const bool resume = asked->second;
        askedDuringUnpacking.erase(asked);
        BundleInfo* info = records.find(id);
        if (info != nullptr && !info->unpacked) {
            info->downloadRequested = false;
            requestDownload(id, resume);
        }
    }
    // A child is about to watch it: the trims that follow never evict it.
    reduceCacheIfNeeded(id);
    checkAutoload(id);
    if (listener != nullptr) listener->bundleUnpacked(id, records.bundleType(id));
}

// --- Cache and index file -----------------------------------------------------------------------

void MediaBundles::reduceCacheIfNeeded(const std::string& keep) {
    for (int32_t total = policy.totalSize(); total > records.cacheLimit();
         total = policy.totalSize()) {
        const BundleInfo* candidate = policy.evictionCandidate(keep);
        if (candidate == nullptr) return;
        env.designEvent("MediaBundles:ReduceCache", total);
        env.trackEvent("MediaBundles", "reduceCache", "", total);
        removeBundle(std::string(candidate->id));
    }
}

void MediaBundles::removeBundle(const std::string& id) {
    BundleInfo* info = records.find(id);
    if (info == nullptr) return;
    removeFromDevice(*info);
    saveBundleInfo();
}

void MediaBundles::removeFromDevice(BundleInfo& info) {
    removeBundleFolder(info.id);
    info.unpacked = false;
    env.designEvent("MediaBundles:Remove:" + info.id, info.uncompressedSize);
    env.trackEvent("MediaBundles", "remove", info.id, info.uncompressedSize);
}

void MediaBundles::removeOldBundles() {
    records.eraseIf([&](BundleInfo& info) {
        if (shipped.count(info.id) != 0) {
            // The assets hold it: a manifest that leaves it out does not take it away (the park
            // a game opens), and it stays what it is, shipped.
            info.markedForRemove = false;
            info.local = true;
        }
        if (info.markedForRemove) {
            removeBundleFolder(info.id);
            return true;
        }
        if (info.serialChanged && info.updatable) {
            removeBundleFolder(info.id);
            info.unpacked = false;
        }
        return false;
    });
}

void MediaBundles::removeBundleFolder(const std::string& id) {
    const BundlePaths layout = paths();
    env.directories().unlink(layout.completionPath(id).c_str());  // first: no mark, not whole
    env.directories().rmdir(layout.bundlePath(id).c_str());
}

bool MediaBundles::isWhole(const std::string& id) const {
    return BundleCompletion::holds(paths().completionPath(id), paths().bundlePath(id));
}

void MediaBundles::clearBundleCache() {
    // Only what the app made goes: the folders its marks name, then the marks. Anything else
    // below the cache root (a user's file, a folder of an earlier version) stays, and so does
    // the root when it is not empty then.
    namespace fs = std::filesystem;
    const BundlePaths layout = paths();
    std::error_code ec;
    std::vector<std::string> ids;
    for (fs::directory_iterator it(layout.completionRoot(), ec), end; !ec && it != end;
         it.increment(ec))
        if (BundleId::isSafe(it->path().filename().string()) && it->path().extension() != ".part")
            ids.push_back(it->path().filename().string());
    for (const std::string& id : ids) removeBundleFolder(id);
    env.directories().rmdir(layout.completionRoot().c_str());
    fs::remove(layout.cacheRoot(), ec);  // only when empty
    env.designEvent("MediaBundles:TrashAllCache", 0);
    env.trackEvent("MediaBundles", "trachAllCache", "", 0);
}

void MediaBundles::checkAutoload(const std::string& keep) {
    // With automatic downloads off nothing is asked for (nor marked as asked for: turned on
    // again, every pending one is still due); the cache is trimmed as when none is pending.
    if (!choices.automatic) {
        reduceCacheIfNeeded(keep);
        return;
    }
    const CachePolicy::Next next = policy.nextAutoload();
    if (next.bundle != nullptr) {
        downloadBundle(next.bundle->id);
        return;
    }
    if (!next.busy) reduceCacheIfNeeded(keep);
}

void MediaBundles::saveBundleInfo() {
    const std::string file = paths().bundleInfoFile();
    if (!BundleIndexFile::write(file, records.indexBytes()))
        ENGINE_LOGW("MediaBundles", "writing the bundle index %s failed", file.c_str());
}

bool MediaBundles::loadBundleInfo() {
    const std::string file = paths().bundleInfoFile();
    const std::optional<std::vector<uint8_t>> data = BundleIndexFile::read(file);
    BundleIndexFile::Contents contents;
    const BundleIndexFile::Status status =
        data ? BundleIndexFile::decode(*data, contents) : BundleIndexFile::Status::Damaged;
    // A record naming a directory outside the cache can only come from damage.
    const bool safe = std::all_of(contents.records.begin(), contents.records.end(),
                                  [](const auto& r) { return BundleId::isSafe(r.info.id); });
    if (!data || status != BundleIndexFile::Status::Ok || !safe) {
        if (data && status != BundleIndexFile::Status::OtherVersion)
            ENGINE_LOGW("MediaBundles", "bundle index %s is damaged; starting afresh",
                        file.c_str());
        clearBundleCache();
        return false;
    }
    records.takeIndex(std::move(contents));
    return true;
}

// --- The parents' choices ---------------------------------------------------------------------

void MediaBundles::setDownloadChoices(const DownloadChoices& chosen) {
    const bool resume = chosen.automatic && !choices.automatic;
    choices = chosen;
    choices.cacheLimit = std::max(chosen.cacheLimit, 0);
    if (!ready) return;  // the start-up worker's catalogue: finishedStart passes the limit on
    records.chooseCacheLimit(choices.cacheLimit);
    if (resume) {
        checkAutoload();  // trims when none is pending
    } else if (choices.cacheLimit > 0) {
        reduceCacheIfNeeded();
    }
}

int64_t MediaBundles::removeDownloads(const std::vector<std::string>& inUse) {
    int64_t freed = 0;
    for (const std::string& id : policy.removableDownloads(inUse)) {
        BundleInfo& info = records.at(id);
        freed += info.uncompressedSize;
        removeFromDevice(info);
    }
    saveBundleInfo();
    return freed;
}
