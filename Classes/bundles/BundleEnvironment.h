#pragma once
// What the bundle service needs of the app around it: the network state, the directory
// service, the writable root, the assets, worker-thread attachment, analytics and a way back to
// the main thread. The app implements it over its Platform; tests may implement it directly.
// Every operation may be called from any thread unless it says otherwise.

#include <functional>
#include <memory>
#include <string>

#include "Classes/system/ProcAssetData.h"

class DirUtils;
class ThreadContext;

class BundleEnvironment {
public:
    BundleEnvironment() = default;
    BundleEnvironment(const BundleEnvironment&) = delete;
    BundleEnvironment& operator=(const BundleEnvironment&) = delete;
    virtual ~BundleEnvironment() = default;

    /// True when the content server can be reached now.
    virtual bool isConnected() = 0;
    /// mkdir, unlink and the removal of whole trees.
    virtual DirUtils& directories() = 0;
    /// The writable directory as the file layer reports it: the cache root, the index file
    /// and the temporary archives are made from it ("<root>/bundles", ...).
    virtual std::string writableRoot() = 0;
    /// Reads an asset piece by piece; false when it could not be opened.
    virtual bool readAsset(const std::string& path, ProcAssetData::ChunkFunction chunk,
                           ThreadContext* context) = 0;
    /// A new attachment of the calling thread; may be null.
    virtual std::unique_ptr<ThreadContext> newThreadContext() = 0;
    /// Runs `work` on the main thread, later, in the order posted.
    virtual void postToMainThread(std::function<void()> work) = 0;

    // --- Analytics --------------------------------------------------------------------------
    virtual void designEvent(const std::string& name, int value) = 0;
    virtual void trackEvent(const std::string& category, const std::string& action,
                            const std::string& label, int value) = 0;
    /// An error name and its finished message.
    virtual void qualityEvent(const char* name, const char* message) = 0;
    /// Formats the message printf-style (cut at 10,239 bytes) and passes it to qualityEvent.
    void reportQuality(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
