#pragma once
// The bundle service: the coordinator of the catalogue (Catalogue), its cache policy
// (CachePolicy), the server access (HttpBundleAccess, owned) and the unpacking
// (ArchiveUnpacker). It downloads and unpacks, keeps the index file "bundles.data", runs the
// start-up worker and tells the one listener. Everything it needs of the app comes through the
// BundleEnvironment it is given.
//
// Threads: start() launches the start-up worker, which is the only user of the catalogue until
// finishedStart() answers true; from then on the catalogue is the main thread's. A downloaded
// archive is unpacked on the service's unpack thread (UnpackThread), which never touches the
// catalogue: it unpacks into the bundle's staging folder and lists what it wrote, and the main
// thread then puts the folder in place, updates the record and the index and tells the
// listener. No lock. The service owns both threads: destroying it asks them to stop between
// two pieces of work (an archive, an entry, a piece of an entry) and joins them, so no thread
// outlives it; an unpacking stopped that way leaves its staging folder and archive to the
// next start, which removes them.
//
// Bundle ids become path components (BundlePaths). The catalogue only holds safe ones, so no
// manifest can make the service touch anything outside the cache root and its temporary
// files. It never throws: failures are quality events ("MediaBundles:unzipError", ...).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Classes/bundles/BundlePaths.h"
#include "Classes/bundles/CachePolicy.h"
#include "Classes/bundles/Catalogue.h"
#include "Classes/bundles/ExpectedArchive.h"
#include "Classes/bundles/IBundleAccessResponse.h"
#include "Classes/bundles/ManifestTrust.h"
#include "Classes/bundles/UnpackThread.h"
#include "Classes/system/BundleDirectories.h"
#include "engine/base/Ref.h"

class BundleEnvironment;
class HttpBundleAccess;
class IDownloadUpdates;
class ThreadContext;

class MediaBundles final : public BundleDirectories, public IBundleAccessResponse {
public:
    /// Reads "MaxCacheSize" (the cache limit until a manifest or the index names one) and makes
    /// the server access for `site` ("BundlesSite" in the app). `contentKey` ("ContentKey" in
    /// the app) is the publisher's public key that server manifests must be signed with
    /// (ManifestTrust); "" takes them unverified (development, logged once here).
    MediaBundles(BundleEnvironment& environment, const std::string& site,
                 const std::string& contentKey);
    /// Stops the unpack thread and the worker; requests still under way keep the server access
    /// alive, but their results no longer reach this object, nor does an unpacking's end.
    ~MediaBundles() override;
    MediaBundles(const MediaBundles&) = delete;
    MediaBundles& operator=(const MediaBundles&) = delete;

    Catalogue& catalogue() { return records; }
    const Catalogue& catalogue() const { return records; }
    HttpBundleAccess& serverAccess() { return *access; }
    /// The one listener (not owned), or null: a screen sets itself and removes itself.
    IDownloadUpdates* currentListener() const { return listener; }
    void setListener(IDownloadUpdates* listener);
    /// Clears the listener when it is `listener`.
    void removeListener(IDownloadUpdates* listener);

    // --- Start-up ---------------------------------------------------------------------------
    /// Launches the start-up worker. It removes what a run that was ended abruptly left
    /// (temporary archives, staging directories), then reads the index file (a record whose
    /// directory is missing is no longer unpacked; a local bundle not unpacked is unpacked again
    /// from the assets when the shipped copy has its serial) or, on a first start, the asset
    /// manifest "bundles/bundles.xml" and its local bundles. A worker of an earlier start() is
    /// joined first (it runs to its end); unpackings of downloads under way are stopped.
    void start();
    /// Asks the worker to stop at its next check and joins it; returns at once when none runs.
    /// An unpack cut short this way is not marked unpacked. Main thread.
    void stopWorker();
    /// True while stopWorker() (or the destruction) waits for the worker or the unpack
    /// thread; any thread.
    bool stopRequested() const { return stopping || unpacker.stopRequested(); }
    /// False while the worker runs. The first call answering true gives the catalogue the
    /// chosen cache limit and requests the network manifest when connected.
    bool finishedStart();

    // --- Queries (unknown ids answer false / "") --------------------------------------------
    /// Unpacked, or streamable (non-empty `online`) while connected.
    bool haveBundle(const std::string& id);
    /// The stream address when online, streamable and not unpacked; otherwise
    /// bundlePath(id) + "/video.mp4".
    std::string bundleVideoFile(const std::string& id);
    /// bundlePath(thumbBundle) + "/" + thumbFile, or "" when either is missing, the
    /// thumbnail's bundle is unknown, or thumbFile could leave that bundle's folder
    /// (BundleId::isSafeRelativePath).
    std::string bundleThumbFile(const std::string& id) const;
    /// paths().bundlePath(id) when haveBundle(id).
    std::optional<std::string> bundleDirectory(const std::string& id) override;

    // --- Actions ----------------------------------------------------------------------------
    /// lastUsed <- now (seconds). The index file is written at its next write.
    void usedBundle(const std::string& id);
    /// Requests the archive once per run (events "MediaBundles:Download:" + id, ...).
    void downloadBundle(const std::string& id);
    /// Asks again for an archive whose download failed in this run (a child's tap), continuing
    /// what the failed attempt left when it can (HttpBundleAccess::resumeBundle); false
    /// (nothing asked) when it did not fail. Automatic downloads never come here.
    bool retryDownload(const std::string& id);
    /// Unpacks into stagingPath(id) with the password "ZipPassword" (at most unpackBound
    /// bytes) and, when every entry checked out, puts that directory in place of
    /// bundlePath(id) (a failure leaves neither a half tree nor the old one touched) and writes
    /// its completion mark; deletes the archive, updates the record, saves the index. A
    /// failure is one "MediaBundles:unzipError" event. On the calling thread (the start-up
    /// worker's shipped bundles); a download's archive goes to the unpack thread instead.
    void unzipBundle(const std::string& id, const std::string& archivePath);
    /// True from the moment a downloaded archive of `id` is handed over until its unpacking
    /// has ended on the main thread (with the listener's bundleUnpacked). Main thread.
    bool unpacking(const std::string& id) const { return unpackingNow.count(id) != 0; }
    /// Copies "bundles/" + file out of the assets into the temporary archive and unpacks it.
    /// A copy that cannot be written completely is deleted ("MediaBundles:localUnpack").
    void unpackLocalBundle(const std::string& id, const std::string& file, ThreadContext* context);

    // --- Cache and index file ---------------------------------------------------------------
    /// Evicts least recently used bundles while the cache is over its limit and one is
    /// eligible (CachePolicy). `keep` (the bundle just unpacked, or "") is never evicted.
    void reduceCacheIfNeeded(const std::string& keep = "");
    /// Removes the bundle's directory, clears `unpacked`, saves the index; the record stays.
    void removeBundle(const std::string& id);
    /// After a merge: drops unlisted records with their directories; removes unpacked copies
    /// whose serial changed when updatable.
    void removeOldBundles();
    /// Requests the next automatic download (CachePolicy::nextAutoload), unless one is
    /// downloading; when none is pending, trims the cache (never evicting `keep`).
    void checkAutoload(const std::string& keep = "");
    /// Writes the index file (through a temporary file renamed over it).
    void saveBundleInfo();
    /// Reads the index file into the catalogue. False, with the cache cleared, when the file is
    /// missing, of another version, or damaged (a length or count that does not fit the file).
    bool loadBundleInfo();

    // --- The parents' choices (main thread) -------------------------------------------------
    /// What the parents chose for downloads: automatic ones (checkAutoload's), a child's tap
    /// (the video lists ask before they call downloadBundle or retryDownload), and a cache
    /// limit in bytes (0: none chosen, and the configuration's, the index file's or the
    /// manifest's applies; Catalogue::chooseCacheLimit).
    struct DownloadChoices {
        bool automatic = true;
        bool onTap = true;
        int32_t cacheLimit = 0;
    };
    /// Takes the choices. Automatic downloads off: a download already running finishes but no
    /// next one starts; on again: the next pending one starts at once. A chosen limit trims the
    /// cache at once. While the start-up worker runs, the limit waits for finishedStart() and
    /// nothing starts or is trimmed.
    void setDownloadChoices(const DownloadChoices& choices);
    const DownloadChoices& downloadChoices() const { return choices; }
    /// Removes every download that can come back (CachePolicy::removableDownloads, never one
    /// in `inUse`). The records stay (not on the device); the index file is written once.
    /// Answers the bytes freed (by the records' uncompressedSize).
    int64_t removeDownloads(const std::vector<std::string>& inUse = {});

private:
    /// The file layout below the environment's writable root.
    BundlePaths paths() const;

    // The server access's results (main thread), reached through IBundleAccessResponse.
    /// A manifest from the server: checked first (acceptedManifest), then mark all, merge,
    /// remove what it dropped or replaced, save the index file and the version taken, then the
    /// next automatic download (or a trim).
    void parseManifest(const char* text) override;
    /// A download finished: its unpacking goes to the unpack thread; once it has ended, on
    /// the main thread, afterDownloadUnpacked.
    void unpackBundle(std::string id, const char* archivePath) override;
    /// Forwards progress to the listener with the bundle's type.
    void downloadUpdate(std::string id, float progress) override;
    /// A download failed: marks it (it is not requested automatically again in this run) and
    /// goes on with the next automatic download.
    void downloadFailed(std::string id) override;

    /// The manifest checks with this service's key and the version file of the writable root.
    ManifestTrust manifestTrust() const;
    /// Verified with a configured key; refused ones are a "MediaBundles:manifestRefused"
    /// event naming the reason, and nothing on the device changes.
    std::optional<ManifestTrust::Accepted> acceptedManifest(std::string_view text);
    /// What the record's manifest entry names of its archive ("sha256", "archiveSize"); both
    /// are required while a content key is configured.
    ExpectedArchive expectedArchive(const BundleInfo& info) const;
    /// downloadBundle, continuing a cut archive when `resume` (retryDownload). A bundle whose
    /// archive is being unpacked is asked for once that has ended (the new download would
    /// write the archive being read).
    void requestDownload(const std::string& id, bool resume);

    /// One archive's unpacking into its staging folder: what it needs, taken on the thread
    /// that hands it over, and what came of it.
    struct Unpacking {
        std::string id;
        std::string serial;  // of the record when it was handed over
        std::string archive;
        BundlePaths layout{""};
        std::string password;
        uint64_t maxBytes = 0;
        bool ok = false;       // every entry checked out and the folder was listed
        bool stopped = false;  // the stop flag ended it: nothing was cleaned up
        std::string failure;   // the "MediaBundles:unzipError" message, if any
        std::string listing;   // the staged folder's completion mark (BundleCompletion)
    };
    Unpacking unpackingOf(const BundleInfo& info, const std::string& archivePath) const;
    /// Any thread, no catalogue: unpacks and lists the staging folder; unless stopped, removes
    /// the folder when it failed, and the archive.
    static void unpackStaged(Unpacking& job, BundleEnvironment& env, const std::atomic<bool>& stop);
    /// After unpackStaged, on the catalogue's thread: the event, the folder put in place when
    /// its record still wants it (same serial), the record and the index. On the main thread
    /// (`mainThread`) the folders that go (an earlier version, a staged one no longer wanted)
    /// are moved aside and removed on the unpack thread.
    void finishUnpacking(const Unpacking& job, bool mainThread);
    /// Main thread: moves the bundle's folder (if any) to retiredPath(id), after removing its
    /// mark, and has it removed later (removeLater). False, with the mark gone, when it could
    /// not be moved.
    bool retireBundleFolder(const std::string& id);
    /// Main thread: `folder` ("" = none) is removed on the unpack thread, and the staging and
    /// retired roots after it when they are empty.
    void removeLater(const std::string& folder);
    /// Removes the staging and retired roots when they are empty. Only where no unpacking
    /// can be staging: the unpack thread, the start-up worker, or after the thread ended.
    static void removeEmptyRoots(const BundlePaths& layout);
    /// Main thread, a download's unpacking ended: a download asked for meanwhile, the trim
    /// (never evicting this bundle), the next automatic download, the listener's notice.
    void afterDownloadUnpacked(const std::string& id);
    /// Removes the bundle's folder (removeBundleFolder) and clears `unpacked` (with its
    /// events); no index write.
    void removeFromDevice(BundleInfo& info);
    /// Removes what the app made in the cache root: the folders its completion marks name,
    /// and the marks; the root itself when that leaves it empty.
    void clearBundleCache();
    /// unpackLocalBundle for every local bundle not unpacked, in id order.
    void checkLocalBundles(ThreadContext* context);
    void workerBody();
    /// Start, after the catalogue is read: removes the staging and retired directories and the
    /// temporary archives of known bundles a killed run left (the lock on the data folder makes
    /// them this process's own); nothing else.
    void removeStaleFiles();
    /// Start, after the index was read: records whose folder is not whole (its completion
    /// mark missing, or a file it lists missing or of another size) are no longer unpacked,
    /// and every shipped bundle that is not unpacked comes again from the assets, with the
    /// shipped copy's serial (a newer one on the server is still fetched).
    void repairAfterIndexLoad(ThreadContext* context);
    /// Start, before anything is read: a cache root that is not a folder is moved aside.
    void moveAsideIfNotAFolder();
    /// Whether the bundle's folder holds what its completion mark lists.
    bool isWhole(const std::string& id) const;
    /// Removes a bundle's completion mark, then its folder.
    void removeBundleFolder(const std::string& id);
    /// Most bytes a bundle's unpacking may write: its size and a small tolerance, or the cache
    /// limit for a bundle that claims no size.
    uint64_t unpackBound(const BundleInfo& info) const;

    BundleEnvironment& env;
    Catalogue records;
    CachePolicy policy{records};
    engine::RefPtr<HttpBundleAccess> access;
    std::string contentKey;
    IDownloadUpdates* listener = nullptr;
    DownloadChoices choices;
    std::atomic<bool> ready{false};
    std::atomic<bool> manifestRequested{false};
    std::atomic<bool> stopping{false};
    std::thread worker;
    /// Downloads being unpacked, and those asked for again meanwhile (id -> resume).
    std::set<std::string> unpackingNow;
    std::map<std::string, bool> askedDuringUnpacking;
    /// Expires with the service: an unpacking's end posted to the main thread finds it gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    /// The layout of the last job given to the unpack thread, if any.
    std::optional<BundlePaths> lastQueued;
    UnpackThread unpacker;
    /// The bundles the assets ship (their manifest's local ones), read by the start-up
    /// worker: never dropped by a network manifest, and unpacked again from the assets when
    /// missing or not whole.
    std::set<std::string> shipped;
};
