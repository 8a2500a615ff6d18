#pragma once
// Where the bundles live below the writable directory: the cache root with one directory per
// bundle, the index file, the temporary archives and the staging directory. Bundle ids are
// path components here; the catalogue only holds safe ones (BundleId::isSafe).

#include <string>

#include "Classes/system/BundleDirectories.h"

class BundlePaths {
public:
    /// `writableRoot` as the file layer reports it (a trailing "/" is kept as it is).
    explicit BundlePaths(std::string writableRoot) : root(std::move(writableRoot)) {}

    /// writable directory + "/bundles".
    std::string cacheRoot() const { return BundleDirectories::cacheRoot(root); }
    /// The cache directory of a bundle: cacheRoot() + "/" + id (any id).
    std::string bundlePath(const std::string& id) const { return cacheRoot() + "/" + id; }
    /// writable directory + "/bundles.data".
    std::string bundleInfoFile() const { return root + "/bundles.data"; }
    /// writable directory + "/bundles.version": the version of the last verified manifest.
    std::string manifestVersionFile() const { return root + "/bundles.version"; }
    /// writable directory + "/" + id + ".tmp": the archive being downloaded or copied.
    std::string temporaryArchivePath(const std::string& id) const {
        return root + "/" + id + ".tmp";
    }
    /// writable directory + "/bundles.staging": where archives are unpacked before they are
    /// renamed into the cache (outside the cache root, so no bundle id can name it).
    std::string stagingRoot() const { return root + "/bundles.staging"; }
    /// stagingRoot() + "/" + id.
    std::string stagingPath(const std::string& id) const { return stagingRoot() + "/" + id; }
    /// writable directory + "/bundles.retired": where a replaced version's folder waits to be
    /// removed off the main thread (outside the cache root, so no bundle id can name it).
    std::string retiredRoot() const { return root + "/bundles.retired"; }
    /// retiredRoot() + "/" + id.
    std::string retiredPath(const std::string& id) const { return retiredRoot() + "/" + id; }
    /// writable directory + "/bundles.complete": the completion marks (BundleCompletion),
    /// outside the cache root, so no bundle id can name it.
    std::string completionRoot() const { return root + "/bundles.complete"; }
    /// completionRoot() + "/" + id: the mark of a bundle whose folder is whole and in place.
    std::string completionPath(const std::string& id) const { return completionRoot() + "/" + id; }
    const std::string& writableRoot() const { return root; }

private:
    std::string root;
};
