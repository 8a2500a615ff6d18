#pragma once
// Requests to the content server: the network manifest and the bundle archives, by HTTP GET
// relative to one base address ("BundlesSite"). An archive's body is written straight into
// its temporary file on the network thread, progress goes to the main thread through the
// scheduler (in batches, every chunk's notice kept and in order), and every result reaches
// the catalogue through IBundleAccessResponse.
// Failures become quality events ("HttpBundleAccess:manifestDownloadError",
// "HttpBundleAccess:bundleDownloadError"); a failed archive is also reported to the catalogue
// (downloadFailed), so its automatic downloads go on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
class HttpClient;
class HttpRequest;
class HttpResponse;
}  // namespace engine

class IBundleAccessResponse;

class HttpBundleAccess : public engine::Ref {
public:
    /// Stores both (`site` without a trailing "/") and sets the HTTP client's overall time
    /// limit to the configuration integer "MaxDownloadTimeMs", handed over unchanged (the
    /// client counts it in seconds). Not autoreleased: the creator holds the first reference.
    HttpBundleAccess(IBundleAccessResponse* response, const char* site);

    /// A GET request for site + "/" + path; the caller owns the returned reference.
    engine::RefPtr<engine::HttpRequest> newGetRequest(const std::string& path);
    /// A manifest answer longer than this is a manifest download error (bytes).
    static constexpr size_t kMaxManifestBytes = 8u << 20;

    /// Requests "bundles.xml?t=<seconds since the epoch>".
    void getManifest();
    void onManifestHttpResponse(engine::HttpClient* client, engine::HttpResponse* response);
    /// Requests file + "?s=" + serial into bundleFileName(id); `size` is the progress
    /// denominator.
    void getBundle(std::string id, std::string serial, const char* file, unsigned size);
    void onDownloadFiletHttpResponse(engine::HttpClient* client, engine::HttpResponse* response);
    /// writable directory + "/" + id + ".tmp".
    static std::string bundleFileName(const std::string& id);
    /// Passes both to the response receiver.
    void downloadUpdate(std::string id, float progress);

    const std::string& getSite() const { return site; }
    IBundleAccessResponse* getResponse() const { return response; }
    /// The receiver of results (not owned); null drops every result still on its way (the
    /// catalogue clears itself here when it is destroyed before this object).
    void setResponse(IBundleAccessResponse* receiver) { response = receiver; }

private:
    ~HttpBundleAccess() override = default;
    /// Main thread: downloadUpdate for each value, in order.
    void deliverProgress(const std::string& id, const std::vector<float>& values);

    IBundleAccessResponse* response;
    std::string site;
};
