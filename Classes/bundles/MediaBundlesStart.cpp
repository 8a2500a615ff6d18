// MediaBundles: unpacking a downloaded or shipped archive into the cache, and the start-up
// worker.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "Classes/bundles/ArchiveUnpacker.h"
#include "Classes/bundles/BundleCompletion.h"
#include "Classes/bundles/BundleEnvironment.h"
#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "Classes/system/DirUtils.h"
#include "Classes/system/ThreadContext.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

void MediaBundles::unzipBundle(const std::string& id, const std::string& archivePath) {
    const BundleInfo* info = records.find(id);
    if (info == nullptr) {
        // A manifest dropped the bundle while its archive was on its way: nothing to unpack.
        env.directories().unlink(archivePath.c_str());
        return;
    }
    Unpacking job = unpackingOf(*info, archivePath);
    unpackStaged(job, env, stopping);
    finishUnpacking(job, false);
}

MediaBundles::Unpacking MediaBundles::unpackingOf(const BundleInfo& info,
                                                  const std::string& archivePath) const {
    Unpacking job;
    job.id = info.id;
    job.serial = info.serial;
    job.archive = archivePath;
    job.layout = paths();
    job.password = Config::getString("ZipPassword");
    job.maxBytes = unpackBound(info);
    return job;
}

void MediaBundles::unpackStaged(Unpacking& job, BundleEnvironment& env,
                                const std::atomic<bool>& stop) {
    // Unpacked beside the cache and renamed into place whole, so neither a failure nor the
    // end of the process in the middle leaves a half tree where the bundle is looked for.
    DirUtils& dirs = env.directories();
    const std::string staging = job.layout.stagingPath(job.id);
    dirs.rmdir(staging.c_str());
    dirs.mkdir(job.layout.stagingRoot().c_str());
    dirs.mkdir(staging.c_str());
    dirs.mkdir(job.layout.cacheRoot().c_str());
    job.ok = ArchiveUnpacker::unpack(
        job.archive, staging, job.password, stop,
        [&job](const char* message) { job.failure = message; }, job.maxBytes);
    if (stop) {
        job.stopped = true;  // the next start removes the staging folder and the archive
        return;
    }
    if (job.ok) {
        // The walk over every file: here, so that putting the folder in place is quick.
        std::optional<std::string> listing = BundleCompletion::describe(staging);
        job.ok = listing.has_value();
        if (job.ok)
            job.listing = std::move(*listing);
        else
            job.failure = "Error writing file " + job.layout.bundlePath(job.id);
    }
    if (!job.ok) dirs.rmdir(staging.c_str());
    dirs.unlink(job.archive.c_str());
}

void MediaBundles::finishUnpacking(const Unpacking& job, bool mainThread) {
    if (job.stopped) return;
    if (!job.failure.empty()) env.qualityEvent("MediaBundles:unzipError", job.failure.c_str());
    DirUtils& dirs = env.directories();
    const BundlePaths& layout = job.layout;
    const std::string staging = layout.stagingPath(job.id);
    const std::string target = layout.bundlePath(job.id);
    BundleInfo* info = records.find(job.id);
    // A staged folder whose bundle was dropped, or given a newer serial, meanwhile, goes.
    const bool wanted = info != nullptr && info->serial == job.serial;
    const std::string unwanted = job.ok && !wanted ? staging : "";
    if (job.ok && wanted) {
        info->unpacked = false;  // from here until the rename, no version is in place
        // An earlier version's files do not mix with the new ones.
        if (!mainThread || !retireBundleFolder(job.id)) removeBundleFolder(job.id);
        // Recorded whole only with its mark, written once the last entry is in place.
        if (std::rename(staging.c_str(), target.c_str()) == 0 &&
            BundleCompletion::store(layout.completionPath(job.id), job.listing)) {
            info->unpacked = true;
        } else {
            env.reportQuality("MediaBundles:unzipError", "Error writing file %s", target.c_str());
            dirs.rmdir(staging.c_str());
        }
    }
    if (mainThread) {
        // The unpack thread may be staging the next archive: it tidies the roots itself.
        removeLater(unwanted);
    } else {
        if (!unwanted.empty()) dirs.rmdir(unwanted.c_str());
        removeEmptyRoots(layout);
    }
    if (info == nullptr) return;
    info->downloadRequested = false;
    usedBundle(job.id);
    saveBundleInfo();
}

bool MediaBundles::retireBundleFolder(const std::string& id) {
    namespace fs = std::filesystem;
    const BundlePaths layout = paths();
    env.directories().unlink(layout.completionPath(id).c_str());  // first: no mark, not whole
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(layout.bundlePath(id), ec))) return true;
    const std::string aside = layout.retiredPath(id);
    // Twice: the unpack thread may have removed the empty retired root in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        env.directories().mkdir(layout.retiredRoot().c_str());
        if (std::rename(layout.bundlePath(id).c_str(), aside.c_str()) == 0) {
            removeLater(aside);
            return true;
        }
    }
    return false;
}

void MediaBundles::removeLater(const std::string& folder) {
    const BundlePaths layout = paths();
    lastQueued = layout;
    BundleEnvironment& environment = env;
    unpacker.add([&environment, folder, layout](const std::atomic<bool>&) {
        if (!folder.empty()) environment.directories().rmdir(folder.c_str());
        removeEmptyRoots(layout);
    });
}

void MediaBundles::removeEmptyRoots(const BundlePaths& layout) {
    std::error_code ignored;  // each only when empty
    std::filesystem::remove(layout.stagingRoot(), ignored);
    std::filesystem::remove(layout.retiredRoot(), ignored);
}

uint64_t MediaBundles::unpackBound(const BundleInfo& info) const {
    // The tool states the exact sum of the files; a little room for a size written by hand.
    const auto size = static_cast<uint64_t>(std::max<int32_t>(0, info.uncompressedSize));
    if (size > 0) return size + size / 64 + (64u << 10);
    return static_cast<uint64_t>(std::max<int32_t>(0, records.cacheLimit())) + (64u << 10);
}

void MediaBundles::unpackLocalBundle(const std::string& id, const std::string& file,
                                     ThreadContext* context) {
    const std::string temporary = paths().temporaryArchivePath(id);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        env.reportQuality("MediaBundles:localUnpack",
                          "error writing to temp file for local unpack in %s", temporary.c_str());
        return;
    }
    // The asset reader cannot be interrupted; once a stop is asked, or a write fell short,
    // the rest is passed over.
    bool written = true;
    env.readAsset(
        "bundles/" + file,
        [this, out, &written](const char* bytes, int32_t length) {
            if (stopping || !written) return;
            written = std::fwrite(bytes, 1, static_cast<size_t>(length), out) ==
                      static_cast<size_t>(length);
        },
        context);
    written = std::fclose(out) == 0 && written;
    if (stopping || !written) {
        if (!stopping)
            env.reportQuality("MediaBundles:localUnpack",
                              "error writing to temp file for local unpack in %s",
                              temporary.c_str());
        env.directories().unlink(temporary.c_str());
        return;
    }
    unzipBundle(id, temporary);
}

void MediaBundles::checkLocalBundles(ThreadContext* context) {
    std::vector<std::pair<std::string, std::string>> pending;
    records.forEach([&pending](const BundleInfo& info) {
        if (info.local && !info.unpacked) pending.emplace_back(info.id, info.file);
    });
    for (const auto& [id, file] : pending) {
        if (stopping) return;
        unpackLocalBundle(id, file, context);
    }
}

void MediaBundles::start() {
    // The start removes what is staged: no unpacking of an earlier download may go on.
    unpacker.stop();
    unpackingNow.clear();
    askedDuringUnpacking.clear();
    if (worker.joinable()) worker.join();
    ready = false;
    manifestRequested = false;
    worker = std::thread(&MediaBundles::workerBody, this);
}

void MediaBundles::stopWorker() {
    stopping = true;
    if (worker.joinable()) worker.join();
    stopping = false;  // unpacking downloads on the main thread goes on
}

namespace {

// The manifest among the assets, "" when there is none.
std::string shippedManifest() {
    const char* manifest = "bundles/bundles.xml";
    engine::FileUtils& files = engine::FileUtils::getInstance();
    return files.isFileExist(manifest) ? files.getStringFromFile(manifest) : "";
}

}  // namespace

void MediaBundles::workerBody() {
    std::unique_ptr<ThreadContext> context = env.newThreadContext();
    if (!stopping) {
        moveAsideIfNotAFolder();
        const std::string text = shippedManifest();
        {
            Catalogue assets(records.cacheLimit());
            assets.loadManifest(text);
            assets.forEach([this](const BundleInfo& info) {
                if (info.local) shipped.insert(info.id);
            });
        }
        if (loadBundleInfo()) {
            removeStaleFiles();
            repairAfterIndexLoad(context.get());
        } else {
            if (!text.empty() && !stopping) records.loadManifest(text);
            removeStaleFiles();
            if (!stopping) checkLocalBundles(context.get());
        }
    }
    context.reset();
    ready = true;
}

void MediaBundles::moveAsideIfNotAFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = paths().cacheRoot();
    const fs::file_status status = fs::symlink_status(root, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return;
    // A file (or a link, which could lead writes elsewhere) where the cache belongs: it is not
    // deleted, only moved out of the way, and the cache is made again.
    for (int n = 1; n <= 100; ++n) {
        const fs::path aside = root.string() + ".not-a-folder" + (n > 1 ? std::to_string(n) : "");
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        if (std::rename(root.c_str(), aside.c_str()) == 0)
            ENGINE_LOGW("MediaBundles", "%s was not a folder: moved to %s", root.c_str(),
                        aside.c_str());
        return;
    }
}

void MediaBundles::removeStaleFiles() {
    namespace fs = std::filesystem;
    DirUtils& dirs = env.directories();
    const BundlePaths layout = paths();
    dirs.rmdir(layout.stagingRoot().c_str());
    dirs.rmdir(layout.retiredRoot().c_str());
    // The temporary archive of a known bundle is ours; any other "*.tmp" (a user's report.tmp)
    // is not. No download or copy runs before the worker has finished.
    std::error_code ec;
    for (const std::string& id : records.ids()) {
        for (const std::string& path :
             {layout.temporaryArchivePath(id), layout.completionPath(id) + ".part"}) {
            if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
            ENGINE_LOGI("MediaBundles", "removing %s, left by an earlier run", path.c_str());
            dirs.unlink(path.c_str());
        }
    }
}

void MediaBundles::repairAfterIndexLoad(ThreadContext* context) {
    bool changed = false;
    records.forEach([&](BundleInfo& info) {
        // Whole means its mark is there and the folder holds what the mark lists.
        if (info.unpacked && !isWhole(info.id)) {
            ENGINE_LOGW("MediaBundles", "bundle %s is not whole any more", info.id.c_str());
            removeBundleFolder(info.id);
            info.unpacked = false;
            changed = true;
        }
    });
    // A shipped bundle that is missing or not whole comes back from the assets: a first start
    // that ended early, a folder thinned behind our back, an update whose download failed, a
    // manifest that dropped it. It comes with the shipped copy's serial, so a newer one on the
    // server is still fetched.
    std::vector<std::pair<std::string, std::string>> fromAssets;
    if (!shipped.empty()) {
        Catalogue assets(records.cacheLimit());
        assets.loadManifest(shippedManifest());
        for (const std::string& id : shipped) {
            const BundleInfo& copy = assets.at(id);
            if (records.find(id) == nullptr) {
                records.merge(copy);
                changed = true;
            }
            BundleInfo& info = records.at(id);
            info.local = true;
            if (info.unpacked) continue;
            info.serial = copy.serial;
            fromAssets.emplace_back(id, copy.file);
        }
    }
    for (const auto& [id, file] : fromAssets) {
        if (stopping) break;
        unpackLocalBundle(id, file, context);  // saves the index
    }
    if (changed) saveBundleInfo();
}

bool MediaBundles::finishedStart() {
    if (!ready) return false;
    if (manifestRequested) return true;
    manifestRequested = true;
    records.chooseCacheLimit(downloadChoices().cacheLimit);  // chosen while the worker ran
    if (env.isConnected()) access->getManifest();
    return true;
}
