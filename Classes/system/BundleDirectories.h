#pragma once
// The one thing the rest of the app asks of the bundles: where the files of a bundle are, if
// it is there. The configuration reader, the layouts, the games and the platform's video check
// use it; MediaBundles implements it (System::bundleDirectories() is the app's one).

#include <optional>
#include <string>

class BundleDirectories {
public:
    /// The directory (no trailing "/") that holds the files of bundle `id` when the bundle is
    /// there to use (unpacked, or streamable while connected), else nothing.
    virtual std::optional<std::string> bundleDirectory(const std::string& id) = 0;

    /// The directory every bundle directory lies in, below the writable directory
    /// `writableRoot` as the file layer reports it: writableRoot + "/bundles".
    static std::string cacheRoot(const std::string& writableRoot) {
        return writableRoot + "/bundles";
    }

protected:
    BundleDirectories() = default;
    virtual ~BundleDirectories() = default;
};
