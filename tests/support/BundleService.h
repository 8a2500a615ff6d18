#pragma once
// How tests reach the bundle service: the app's one (AppBundles), another one beside it over
// the same environment, the file layout below the current writable directory, the receiver of
// the server access's results, and the unpacker as the service calls it.

#include <atomic>
#include <memory>
#include <string>

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/ArchiveUnpacker.h"
#include "Classes/bundles/BundleEnvironment.h"
#include "Classes/bundles/BundlePaths.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "engine/io/FileUtils.h"

namespace trel_test {

/// The layout below the writable directory the engine reports now.
inline BundlePaths bundlePaths() {
    return BundlePaths(engine::FileUtils::getInstance().getWritablePath());
}

/// A service beside the app's one, over the app's environment, talking to `site`.
inline std::unique_ptr<MediaBundles> newBundles(
    const std::string& site = Config::getString("BundlesSite")) {
    return std::make_unique<MediaBundles>(AppBundles::environment(), site);
}

/// What the server access reports to.
inline IBundleAccessResponse& response(MediaBundles& bundles) {
    return bundles;
}

/// Unpacks as the service does: the configured password, a failure reported as one
/// "MediaBundles:unzipError" quality event.
inline bool unzipFile(const std::string& archive, const std::string& destination) {
    static const std::atomic<bool> running{false};
    return ArchiveUnpacker::unpack(
        archive, destination, Config::getString("ZipPassword"), running, [](const char* message) {
            AppBundles::environment().qualityEvent("MediaBundles:unzipError", message);
        });
}

}  // namespace trel_test
