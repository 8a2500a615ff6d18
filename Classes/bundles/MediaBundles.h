#pragma once
// The bundle catalogue: every bundle the latest manifest listed, which ones are unpacked in
// the cache, where their files are, and the cache policy that keeps the unpacked bundles under
// a size limit. System owns the one instance (System::mediaBundles).
//
// Sections: manifest (merge of "bundles.xml"), queries, actions (download, unpack), cache
// (index file "bundles.data", eviction, removal, automatic downloads), start-up worker.
//
// Threads: start() launches the start-up worker, which is the only user of the catalogue until
// finishedStart() answers true; from then on everything runs on the main thread. No lock.
// The catalogue owns the worker: destroying it asks the worker to stop between two pieces of
// work (an archive, an entry, a piece of an entry) and joins it, so no thread outlives it.
//
// Bundle ids become path components (bundlePath, the temporary archive, removals). A manifest
// entry whose id is not a safe path component (BundleId::isSafe) is ignored like an entry
// without an id, so no manifest can make the catalogue touch anything outside the cache root
// and its temporary files. The catalogue never throws: failures are quality events
// ("MediaBundles:unzipError", ...) through System::qualityEvent.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bundles/IBundleAccessResponse.h"

namespace tinyxml2 {
class XMLElement;
}

class HttpBundleAccess;
class IDownloadUpdates;
class ThreadContext;

class MediaBundles : public IBundleAccessResponse {
public:
    /// One bundle. Plain copyable record.
    struct BundleInfo {
        /// Every child element of the manifest entry: element name -> element text (an empty
        /// element reads as "").
        std::map<std::string, std::string> attributes;
        std::string id;
        /// Archive file name: relative to the server's base address, or below "bundles/" in
        /// the assets for a local bundle.
        std::string file;
        std::string type;
        bool autoload = false;
        /// The archive is unpacked in bundlePath(id).
        bool unpacked = false;
        /// Transient mark while a network manifest is merged.
        bool markedForRemove = false;
        std::string serial;
        /// Set by a merge when the serial differs from the known one.
        bool serialChanged = false;
        int32_t priority = 0;
        /// Bytes the bundle takes in the cache.
        int32_t uncompressedSize = 0;
        /// Seconds since 1970-01-01 UTC.
        int32_t lastUsed = 0;
        /// Streaming location: absolute (contains ":/") or relative to "BundlesSite".
        std::string online;
        /// Set by downloadBundle, cleared after unpacking (stays after a failed download).
        bool downloadRequested = false;
        bool local = false;
        bool updatable = true;
        /// checkAutoload asked for it in this run (not stored): it is not asked for again
        /// automatically, whatever became of it.
        bool autoRequested = false;
        /// Its download failed in this run (not stored); downloadRequested stays set.
        bool downloadFailed = false;
    };

    /// Reads "MaxCacheSize" from the configuration.
    MediaBundles();
    /// stopWorker(), detaches from bundleAccess (which must still exist: System deletes the
    /// catalogue first), then frees the records.
    ~MediaBundles() override;
    MediaBundles(const MediaBundles&) = delete;
    MediaBundles& operator=(const MediaBundles&) = delete;

    /// The server access; not owned (System stores it).
    HttpBundleAccess* bundleAccess = nullptr;
    /// Every known bundle by id (byte-wise order).
    std::map<std::string, BundleInfo> bundles;
    /// Limit of totalCacheSize(), bytes.
    int32_t maxCacheSize = 0;
    /// The one listener (not owned), or null. Screens store themselves here and clear it.
    IDownloadUpdates* listener = nullptr;

    // --- Start-up ---------------------------------------------------------------------------
    /// Does nothing; System calls it once after storing bundleAccess.
    void init();
    /// Launches the start-up worker. It removes what a run that was ended abruptly left
    /// (temporary archives, staging directories), then reads the index file (a record whose
    /// directory is missing is no longer unpacked; a local bundle not unpacked is unpacked again
    /// from the assets when the shipped copy has its serial) or, on a first start, the asset
    /// manifest "bundles/bundles.xml" and its local bundles. A worker of an earlier start() is
    /// joined first (it runs to its end).
    void start();
    /// Asks the worker to stop at its next check and joins it; returns at once when none runs.
    /// An unpack cut short this way is not marked unpacked. Main thread.
    void stopWorker();
    /// True while stopWorker() (or the destruction) waits for the worker; any thread.
    bool stopRequested() const { return stopping; }
    /// False while the worker runs. The first call answering true requests the network
    /// manifest when System::isConnected().
    bool finishedStart();

    // --- Manifest ---------------------------------------------------------------------------
    /// Parses a manifest and merges it (config element, then bundles). False when the text has
    /// no `bundles` root; nothing changes then. Removes nothing, writes nothing.
    bool loadManifest(const std::string& text);
    /// A manifest from the server: mark all, merge, remove what it dropped or replaced, save
    /// the index file, then the next automatic download (or a trim).
    void parseManifest(const char* text) override;
    void loadConfigFromManifest(const tinyxml2::XMLElement* root);
    void loadBundlesFromManifest(const tinyxml2::XMLElement* root);
    static BundleInfo parseBundleInfo(const tinyxml2::XMLElement* bundle);
    /// Merges one entry: new ids are inserted; known ids keep id, unpacked, lastUsed and
    /// downloadRequested, and take the rest (attributes are written key by key).
    void updateBundleInfo(BundleInfo info);
    /// The leading decimal number of the text (0 when there is none).
    static int32_t getXMLInt(const tinyxml2::XMLElement* element, const char* name,
                             int32_t fallback);

    // --- Queries (unknown ids answer false / "" and add nothing) ----------------------------
    /// Unpacked, or streamable (non-empty `online`) while System::isConnected().
    bool haveBundle(std::string id);
    /// The thumbnail's bundle (attribute "thumbBundle") is known and unpacked.
    bool haveBundleThumb(std::string id);
    std::string bundleType(std::string id);
    /// The stream address when online, streamable and not unpacked; otherwise
    /// bundlePath(id) + "/video.mp4".
    std::string bundleVideoFile(std::string id);
    /// bundlePath(thumbBundle) + "/" + thumbFile, or "" when either is missing or the
    /// thumbnail's bundle is unknown.
    std::string bundleThumbFile(std::string id);
    std::string getBundleAttribute(std::string id, std::string name);
    std::string bundleTitle(std::string id);
    std::string bundleSubtitle(std::string id);
    /// Ids of every bundle of exactly that type, in id order.
    std::vector<std::string> getBundlesByType(std::string type);
    /// The cache directory of a bundle: writable directory + "/bundles/" + id (any id).
    static std::string bundlePath(std::string id);
    /// writable directory + "/bundles.data".
    static std::string bundleInfoFile();
    /// writable directory + "/bundles" (the cache root).
    static std::string cacheRoot();
    /// writable directory + "/" + id + ".tmp": the archive being downloaded or copied.
    static std::string temporaryArchivePath(const std::string& id);
    /// writable directory + "/bundles.staging": where archives are unpacked before they are
    /// renamed into the cache (outside the cache root, so no bundle id can name it).
    static std::string stagingRoot();
    /// stagingRoot() + "/" + id.
    static std::string stagingPath(const std::string& id);

    // --- Actions ----------------------------------------------------------------------------
    /// lastUsed <- now (seconds). The index file is written at its next write.
    void usedBundle(std::string id);
    /// Requests the archive once per run (events "MediaBundles:Download:" + id, ...).
    void downloadBundle(std::string id);
    /// Asks again for an archive whose download failed in this run (a child's tap), continuing
    /// what the failed attempt left when it can (HttpBundleAccess::resumeBundle); false
    /// (nothing asked) when it did not fail. Automatic downloads never come here.
    bool retryDownload(std::string id);
    /// Forwards progress to the listener with the bundle's type.
    void downloadUpdate(std::string id, float progress) override;
    /// A download finished: unpack, trim (never evicting this bundle), next automatic
    /// download, listener notice.
    void unpackBundle(std::string id, const char* archivePath) override;
    /// A download failed: marks it (it is not requested automatically again in this run) and
    /// goes on with the next automatic download.
    void downloadFailed(std::string id) override;

    // --- Unpacking --------------------------------------------------------------------------
    /// Unpacks every entry of the archive below `destination` with the password
    /// "ZipPassword". Entry names that are absolute, hold a ".." component or a backslash, or
    /// are longer than 255 bytes fail the unpacking; every entry's checksum is verified, and
    /// every write and close of an output file. Entries are unpacked several at once (on
    /// threads of its own, all joined before it returns). False (with one
    /// "MediaBundles:unzipError" event) on the first failure in archive order, a damaged
    /// central directory included; the entries before it stay, whole, and no file of the
    /// failing entry or later ones (unzipBundle unpacks into a staging directory that it
    /// removes then).
    bool unzipFile(const char* archivePath, const std::string& destination);
    /// mkdir of destination + "/" + every leading directory part of `relativePath`.
    void createDirectoryForFile(const std::string& destination, const std::string& relativePath);
    /// Unpacks into stagingPath(id) and, when every entry checked out, puts that directory in
    /// place of bundlePath(id) (a failure leaves neither a half tree nor the old one touched);
    /// deletes the archive, updates the record, saves the index.
    void unzipBundle(std::string id, const char* archivePath);
    /// Copies "bundles/" + file out of the assets into the temporary archive and unpacks it.
    /// A copy that cannot be written completely is deleted ("MediaBundles:localUnpack").
    void unpackLocalBundle(const std::string& id, std::string file, ThreadContext* context);
    /// unpackLocalBundle for every local bundle not unpacked, in id order.
    void checkLocalBundles(ThreadContext* context);

    // --- Cache ------------------------------------------------------------------------------
    /// Sum of uncompressedSize over unpacked bundles.
    int32_t totalCacheSize();
    /// Evicts least recently used bundles while the sum exceeds maxCacheSize and one is
    /// eligible. `keep` (the bundle just unpacked, or "") is never evicted.
    void reduceCacheIfNeeded(const std::string& keep = "");
    /// Evicts the least recently used unpacked bundle that is neither autoload nor local nor
    /// `keep` (on equal lastUsed the smaller id). False when none is eligible.
    bool removeOldestBundle(const std::string& keep = "");
    /// Removes the bundle's directory, clears `unpacked`, saves the index; the record stays.
    void removeBundle(std::string id);
    void markAllBundlesForRemove();
    /// After a merge: drops unlisted records with their directories; removes unpacked copies
    /// whose serial changed when updatable.
    void removeOldBundles();
    /// Removes the whole cache root.
    void clearBundleCache();
    /// Requests the highest-priority pending bundle (autoload or local, not unpacked, not
    /// asked for automatically yet in this run), unless one is downloading; when none is
    /// pending, trims the cache (never evicting `keep`).
    void checkAutoload(const std::string& keep = "");
    /// Writes the index file (through a temporary file renamed over it).
    void saveBundleInfo();
    /// Reads the index file into the catalogue. False, with the cache cleared, when the file is
    /// missing, of another version, or damaged (a length or count that does not fit the file).
    bool loadBundleInfo();

    // --- The parents' choices (main thread) -------------------------------------------------
    /// Automatic downloads (checkAutoload's) on or off (on until set). Off, a download already
    /// running finishes but no next one starts; on again, the next pending one starts at once
    /// (once the catalogue is ready).
    void setAutomaticDownloads(bool on);
    bool automaticDownloads() const { return automatic; }
    /// Whether a child's tap may download a bundle (on until set); the video list asks before
    /// it calls downloadBundle or retryDownload.
    void setTapDownloads(bool on) { tapDownloads = on; }
    bool tapDownloadsAllowed() const { return tapDownloads; }
    /// The cache limit the parents chose, bytes; 0 (the default): none, and the limits of the
    /// configuration, the index file and the manifest apply as before. A chosen limit replaces
    /// them from then on; a smaller one trims the cache at once (once the catalogue is ready).
    void setChosenCacheLimit(int32_t bytes);
    /// The bundle types whose downloads the parents see and may remove.
    static const std::vector<std::string>& downloadTypes();
    /// Bytes the downloaded bundles of each of downloadTypes() take on the device (the
    /// index's uncompressedSize of the unpacked ones that did not ship with the app).
    std::map<std::string, int64_t> downloadedSizes() const;
    /// Removes every downloaded bundle of downloadTypes() that can come back: unpacked, not
    /// local (shipped), not downloading, and not in `inUse`. The records stay (not on the
    /// device); the index file is written once. Answers the bytes freed (by the index).
    int64_t removeDownloads(const std::vector<std::string>& inUse = {});

private:
    /// Removes the bundle's directory and clears `unpacked` (with its events); no index write.
    void removeFromDevice(BundleInfo& info);
    /// downloadBundle, continuing a cut archive when `resume` (retryDownload).
    void requestDownload(std::string id, bool resume);
    void workerBody();
    /// The bundle removeOldestBundle(keep) would evict, or null.
    const BundleInfo* evictionCandidate(const std::string& keep) const;
    /// Start: removes temporary archives and staging directories a killed run left.
    void removeStaleFiles();
    /// Start, after the index was read: records whose directory went missing are no longer
    /// unpacked, and local bundles not unpacked come again from the assets when the shipped
    /// copy has the record's serial.
    void repairAfterIndexLoad(ThreadContext* context);

    /// The limit from elsewhere (configuration, index file, manifest), unless one was chosen.
    void setLimit(int32_t fromElsewhere) {
        maxCacheSize = chosenLimit > 0 ? chosenLimit : fromElsewhere;
    }

    bool automatic = true;
    bool tapDownloads = true;
    int32_t chosenLimit = 0;
    std::atomic<bool> ready{false};
    std::atomic<bool> manifestRequested{false};
    std::atomic<bool> stopping{false};
    std::thread worker;
};
