#pragma once
// The listener of the browsing screens (MediaBundles::setListener; one at a time, the last one
// stored wins, none drops the notices). Every call arrives on the main thread.

#include <string>

class IDownloadUpdates {
public:
    /// Bundle `id` of kind `type` is downloading: bytes so far / its uncompressed size (may
    /// pass 1.0 or stay below it); exactly 1.0 once when the download succeeded, just before
    /// unpacking (notices queued earlier may still arrive after it).
    virtual void downloadProgress(const std::string& id, const std::string& type,
                                  float progress) = 0;
    /// Bundle `id` went through unpacking, successfully or not: ask haveBundle(id).
    virtual void bundleUnpacked(const std::string& id, const std::string& type) = 0;

protected:
    IDownloadUpdates() = default;
    virtual ~IDownloadUpdates() = default;
};
