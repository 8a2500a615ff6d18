#pragma once
// Requests to the content server: the network manifest and the bundle archives, by HTTP GET
// relative to one base address ("BundlesSite"). An archive's body is written straight into
// its temporary file on the network thread, progress goes to the main thread through the
// environment (in batches, every chunk's notice kept and in order), and every result reaches
// the catalogue through IBundleAccessResponse.
// Failures become quality events ("HttpBundleAccess:manifestDownloadError",
// "HttpBundleAccess:bundleDownloadError"); a failed archive is also reported to the catalogue
// (downloadFailed), so its automatic downloads go on.
//
// An archive body is written only under a 200 or 206 answer: the body of an error status (a
// 404's page) is thrown away and the temporary file it would have gone to is removed. An
// archive cut short under a 200 or 206 answer that named its version (a strong ETag, else a
// Last-Modified date) stays on disk for the rest of the run, and resumeBundle continues it with
// a range request ("Range: bytes=N-", "If-Range: <version>"): a 206 with exactly the rest is
// appended; a 200 (a server without ranges, or a new version) replaces it from the start.
// Progress always counts the archive's bytes from its start.
//
// An archive whose manifest entry names its SHA-256 and size (ExpectedArchive) is hashed as its
// bytes arrive, on the network thread (a resumed download first hashes the part it keeps), and
// checked once complete, before the catalogue unpacks it: one that does not match is deleted,
// reported ("HttpBundleAccess:archiveMismatch") and counts as a failed download.
//
// A request from the start makes a new temporary file for its bundle. An earlier request for
// the same bundle that is still under way then only writes the file it opened: when it ends,
// its failure is reported and nothing else happens, and its success is dropped; neither
// touches the newer file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classes/bundles/ExpectedArchive.h"
#include "engine/base/Ref.h"

namespace engine {
class HttpClient;
class HttpRequest;
class HttpResponse;
}  // namespace engine

class BundleEnvironment;
class IBundleAccessResponse;
struct DownloadRecord;

class HttpBundleAccess : public engine::Ref {
public:
    /// Stores all three (`site` without a trailing "/") and sets the HTTP client's overall time
    /// limit to the configuration integer "MaxDownloadTimeMs" (milliseconds, rounded up to the
    /// client's whole seconds) and its low-speed limit (kStalledBytesPerSecond for
    /// kStalledSeconds), and the client's extra certificate authority to the configuration text
    /// "ContentCaFile" ("" = the system's only). The environment must outlive every request.
    /// Not autoreleased: the creator holds the first reference.
    HttpBundleAccess(IBundleAccessResponse* response, const std::string& site,
                     BundleEnvironment& environment);

    /// A transfer (manifest or archive) slower than this for kStalledSeconds in a row fails
    /// with the usual download error: requests run one at a time, and a stalled one must not
    /// hold every later download, and a child's tap, for the whole time limit.
    static constexpr long kStalledBytesPerSecond = 1024;
    static constexpr long kStalledSeconds = 30;
    /// Most bytes the archive of a bundle of `size` (unpacked bytes) may take: the size and a
    /// tolerance for the archive's own headers; a bundle without a size, the cache limit
    /// ("MaxCacheSize"). A download that would pass it ends with the bundle download error.
    static uint64_t archiveBound(unsigned size);

    /// A manifest answer longer than this is a manifest download error (bytes).
    static constexpr size_t kMaxManifestBytes = 8u << 20;

    /// Requests "bundles.xml?t=<seconds since the epoch>".
    void getManifest();
    /// Requests file + "?s=" + serial into the temporary archive of `id`, from the start (what an
    /// earlier attempt left is dropped); `size` is the progress denominator. The complete
    /// archive must be what `expected` names.
    void getBundle(std::string id, std::string serial, const char* file, unsigned size,
                   const ExpectedArchive& expected = {});
    /// Like getBundle, but continues the archive an earlier attempt of this run left cut short
    /// for the same file and serial, when the temporary file still holds exactly what it kept
    /// (a child's retry); getBundle otherwise.
    void resumeBundle(std::string id, std::string serial, const char* file, unsigned size,
                      const ExpectedArchive& expected = {});

    const std::string& getSite() const { return site; }
    IBundleAccessResponse* getResponse() const { return response; }
    /// The receiver of results (not owned); null drops every result still on its way (the
    /// catalogue clears itself here when it is destroyed before this object).
    void setResponse(IBundleAccessResponse* receiver) { response = receiver; }

private:
    /// A cut archive that can be continued: its request path, the bytes in its temporary
    /// file and the version they belong to.
    struct PartialDownload {
        std::string path;
        uint32_t bytes = 0;
        std::string validator;
    };

    ~HttpBundleAccess() override = default;
    /// A GET request for site + "/" + path; the caller owns the returned reference.
    engine::RefPtr<engine::HttpRequest> newGetRequest(const std::string& path);
    void onManifestHttpResponse(engine::HttpClient* client, engine::HttpResponse* response);
    void onDownloadFiletHttpResponse(engine::HttpClient* client, engine::HttpResponse* response);
    /// Passes both to the response receiver.
    void downloadUpdate(std::string id, float progress);
    /// The temporary archive of `id` (BundlePaths::temporaryArchivePath).
    std::string archivePath(const std::string& id) const;
    /// Sends the request for `path` into archivePath(id), continuing `from` when given.
    void startDownload(const std::string& id, const std::string& path, unsigned size,
                       const ExpectedArchive& expected, const PartialDownload* from);
    /// A complete archive that is not what its manifest names: deleted and reported. False
    /// when it matches.
    bool refuseMismatch(DownloadRecord& record);
    /// After a failed transfer (its final `status`): keeps what can be continued (or what the
    /// attempt left untouched), else removes the temporary file.
    void keepOrDiscard(const DownloadRecord& record, long status);
    /// Main thread: downloadUpdate for each value, in order.
    void deliverProgress(const std::string& id, const std::vector<float>& values);

    IBundleAccessResponse* response;
    std::string site;
    BundleEnvironment& env;
    /// Cut archives by bundle id; main thread only (the response handlers and the requests).
    std::map<std::string, PartialDownload> partials;
};
