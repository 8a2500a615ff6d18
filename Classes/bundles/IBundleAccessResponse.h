#pragma once
// How HttpBundleAccess reports to the catalogue. Every call arrives on the main thread.

#include <string>

class IBundleAccessResponse {
public:
    /// The network manifest arrived (NUL-terminated document text).
    virtual void parseManifest(const char* text) = 0;
    /// The archive of bundle `id` was stored completely at `archivePath`.
    virtual void unpackBundle(std::string id, const char* archivePath) = 0;
    /// Download progress of bundle `id`: bytes received / the bundle's uncompressed size.
    virtual void downloadUpdate(std::string id, float progress) = 0;
    /// The archive of bundle `id` could not be fetched (the failure is reported already).
    virtual void downloadFailed(std::string id) = 0;

protected:
    IBundleAccessResponse() = default;
    virtual ~IBundleAccessResponse() = default;
};
