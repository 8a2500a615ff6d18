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
    DirUtils& dirs = env.directories();
    BundleInfo* info = records.find(id);
    if (info == nullptr) {
        // A manifest dropped the bundle while its archive was on its way: nothing to unpack.
        dirs.unlink(archivePath.c_str());
        return;
    }
    // Unpacked beside the cache and renamed into place whole, so neither a failure nor the
    // end of the process in the middle leaves a half tree where the bundle is looked for.
    const BundlePaths layout = paths();
    const std::string staging = layout.stagingPath(id);
    const std::string target = layout.bundlePath(id);
    dirs.rmdir(staging.c_str());
    dirs.mkdir(layout.stagingRoot().c_str());
    dirs.mkdir(staging.c_str());
    dirs.mkdir(layout.cacheRoot().c_str());
    const auto report = [this](const char* message) {
        env.qualityEvent("MediaBundles:unzipError", message);
    };
    if (ArchiveUnpacker::unpack(archivePath, staging, Config::getString("ZipPassword"), stopping,
                                report)) {
        info->unpacked = false;      // from here until the rename, no version is in place
        dirs.rmdir(target.c_str());  // an earlier version's files do not mix with the new ones
        if (std::rename(staging.c_str(), target.c_str()) == 0)
            info->unpacked = true;
        else
            env.reportQuality("MediaBundles:unzipError", "Error writing file %s", target.c_str());
    }
    dirs.rmdir(layout.stagingRoot().c_str());  // one unpack at a time: nothing else is staged
    dirs.unlink(archivePath.c_str());
    info->downloadRequested = false;
    usedBundle(id);
    saveBundleInfo();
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
        removeStaleFiles();
        if (loadBundleInfo()) {
            repairAfterIndexLoad(context.get());
        } else {
            const std::string text = shippedManifest();
            if (!text.empty() && !stopping) {
                records.loadManifest(text);
                checkLocalBundles(context.get());
            }
        }
    }
    context.reset();
    ready = true;
}

void MediaBundles::removeStaleFiles() {
    namespace fs = std::filesystem;
    DirUtils& dirs = env.directories();
    const BundlePaths layout = paths();
    dirs.rmdir(layout.stagingRoot().c_str());
    // "<id>.tmp" in the writable directory is a bundle archive by construction; no download
    // or copy runs before the worker has finished.
    std::error_code ec;
    for (fs::directory_iterator it(layout.writableRoot(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == ".tmp" && BundleId::isSafe(path.stem().string()) &&
            it->is_regular_file(ec)) {
            ENGINE_LOGI("MediaBundles", "removing %s, left by an earlier run", path.c_str());
            dirs.unlink(path.c_str());
        }
    }
}

void MediaBundles::repairAfterIndexLoad(ThreadContext* context) {
    bool changed = false;
    bool localMissing = false;
    std::error_code ec;
    const BundlePaths layout = paths();
    records.forEach([&](BundleInfo& info) {
        if (info.unpacked && !std::filesystem::is_directory(layout.bundlePath(info.id), ec)) {
            ENGINE_LOGW("MediaBundles", "bundle %s was removed behind the app's back",
                        info.id.c_str());
            info.unpacked = false;
            changed = true;
        }
        localMissing = localMissing || (info.local && !info.unpacked);
    });
    // A first start that ended early, or a directory removed behind our back: the shipped
    // copy comes back, unless the server has a newer one (then it is downloaded instead).
    std::vector<std::pair<std::string, std::string>> fromAssets;
    if (localMissing) {
        Catalogue shipped(records.cacheLimit());
        shipped.loadManifest(shippedManifest());
        records.forEach([&](const BundleInfo& info) {
            if (!info.local || info.unpacked) return;
            const BundleInfo* copy = shipped.find(info.id);
            if (copy != nullptr && copy->local && copy->serial == info.serial)
                fromAssets.emplace_back(info.id, copy->file);
        });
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
