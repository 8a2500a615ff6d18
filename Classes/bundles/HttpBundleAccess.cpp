#include "Classes/bundles/HttpBundleAccess.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "Classes/bundles/BundleEnvironment.h"
#include "Classes/bundles/BundlePaths.h"
#include "Classes/bundles/DownloadRecord.h"
#include "Classes/bundles/IBundleAccessResponse.h"
#include "Classes/system/Config.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace {

// Network thread: DownloadRecord decides whether a chunk is written (an error page is not);
// a chunk it cannot take (a failed write, a body past its bound) ends the transfer.
size_t writeBody(void* bytes, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    return static_cast<DownloadRecord*>(user)->writeChunk(bytes, n) ? n : 0;
}

// Network thread: the answer's status and headers, before its first body byte.
bool startBody(long status, const engine::HttpHeaders& headers, void* user) {
    return static_cast<DownloadRecord*>(user)->startAnswer(status, headers);
}

// The manifest as it arrives, up to kMaxManifestBytes.
struct ManifestBody {
    std::string text;
    bool tooLarge = false;
};

// Network thread: a body past the cap is refused, which ends the transfer as a failure.
size_t collectManifest(void* bytes, size_t size, size_t count, void* user) {
    auto* body = static_cast<ManifestBody*>(user);
    const size_t n = size * count;
    if (body->text.size() + n > HttpBundleAccess::kMaxManifestBytes) {
        body->tooLarge = true;
        return 0;
    }
    body->text.append(static_cast<const char*>(bytes), n);
    return n;
}

}  // namespace

HttpBundleAccess::HttpBundleAccess(IBundleAccessResponse* response_, const std::string& site_,
                                   BundleEnvironment& environment)
    : response(response_), site(site_), env(environment) {
    // The client counts whole seconds; a limit below one second is not "no limit".
    const long milliseconds = Config::getInt("MaxDownloadTimeMs");
    engine::HttpClient& client = engine::HttpClient::getInstance();
    client.setTimeout(milliseconds > 0 ? (milliseconds + 999) / 1000 : 0);
    client.setLowSpeedLimit(kStalledBytesPerSecond, kStalledSeconds);
    client.setExtraCaFile(Config::getString("ContentCaFile"));
}

engine::RefPtr<engine::HttpRequest> HttpBundleAccess::newGetRequest(const std::string& path) {
    engine::RefPtr<engine::HttpRequest> request(engine::HttpRequest::create());
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setUrl(site + "/" + path);
    return request;
}

void HttpBundleAccess::getManifest() {
    char path[64];
    std::snprintf(path, sizeof path, "bundles.xml?t=%ld", static_cast<long>(std::time(nullptr)));
    engine::RefPtr<engine::HttpRequest> request = newGetRequest(path);
    // The handler's closure owns the body, as getBundle's owns its record.
    auto body = std::make_shared<ManifestBody>();
    request->setResponseCallback(
        [this, body](engine::HttpClient* client, engine::HttpResponse* r) {
            onManifestHttpResponse(client, r);
        },
        this);
    request->setUserData(body.get());
    request->setWriteFunction(&collectManifest, body.get());
    engine::HttpClient::getInstance().send(request.get());
}

void HttpBundleAccess::onManifestHttpResponse(engine::HttpClient*, engine::HttpResponse* r) {
    const auto* body = static_cast<const ManifestBody*>(r->getRequest()->getUserData());
    if (!r->succeeded()) {
        const std::string error =
            body->tooLarge ? "the manifest is larger than 8 MiB" : r->getErrorText();
        env.reportQuality("HttpBundleAccess:manifestDownloadError", "[%ld] %s",
                          r->getResponseCode(), error.c_str());
        return;
    }
    if (response != nullptr) response->parseManifest(body->text.c_str());
}

void HttpBundleAccess::getBundle(std::string id, std::string serial, const char* file,
                                 unsigned size, const ExpectedArchive& expected) {
    partials.erase(id);
    startDownload(id, std::string(file) + "?s=" + serial, size, expected, nullptr);
}

void HttpBundleAccess::resumeBundle(std::string id, std::string serial, const char* file,
                                    unsigned size, const ExpectedArchive& expected) {
    const std::string path = std::string(file) + "?s=" + serial;
    const auto partial = partials.find(id);
    std::error_code error;
    if (partial == partials.end() || partial->second.path != path ||
        std::filesystem::file_size(archivePath(id), error) != partial->second.bytes || error) {
        getBundle(std::move(id), std::move(serial), file, size, expected);
        return;
    }
    startDownload(id, path, size, expected, &partial->second);
}

void HttpBundleAccess::startDownload(const std::string& id, const std::string& path, unsigned size,
                                     const ExpectedArchive& expected, const PartialDownload* from) {
    // The response handler's closure owns the record, so it is freed with the request even
    // when the handler never runs (the client shut down first).
    auto record = std::make_shared<DownloadRecord>();
    if (!record->openFile(archivePath(id), from != nullptr)) {
        partials.erase(id);
        env.reportQuality("HttpBundleAccess:bundleDownloadError", "(%s) [%ld] %s", id.c_str(), 0L,
                          "cannot create the temporary archive");
        if (response != nullptr) response->downloadFailed(id);
        return;
    }
    record->id = id;
    record->path = path;
    record->maxBytes = archiveBound(size);
    record->expected = expected;
    DownloadRecord* raw = record.get();
    // Runs on the network thread; the request holds this object (its response target) until
    // the handler ran, and batches posted here run on the main thread before that handler,
    // which delivers what is still queued. Batching keeps a fast transfer from posting a
    // main-thread function per chunk; every chunk still gets its notice, in order.
    record->onBytes = [raw, this, id, size](uint32_t n) {
        raw->received += n;
        const float progress = static_cast<float>(raw->received) / static_cast<float>(size);
        std::vector<float> batch = raw->addProgress(progress);
        if (batch.empty()) return;
        env.postToMainThread([this, id, batch = std::move(batch)] { deliverProgress(id, batch); });
    };

    engine::RefPtr<engine::HttpRequest> request = newGetRequest(path);
    if (from != nullptr) {
        record->resumeFrom = from->bytes;
        record->validator = from->validator;
        engine::HttpHeaders fields;
        fields.add("Range", "bytes=" + std::to_string(from->bytes) + "-");
        fields.add("If-Range", from->validator);
        request->setHeaders(std::move(fields));
    }
    request->setResponseCallback(
        [this, record](engine::HttpClient* client, engine::HttpResponse* r) {
            onDownloadFiletHttpResponse(client, r);
        },
        this);
    request->setUserData(raw);
    request->setWriteFunction(&writeBody, raw);
    request->setHeadersFunction(&startBody);
    engine::HttpClient::getInstance().send(request.get());
}

void HttpBundleAccess::onDownloadFiletHttpResponse(engine::HttpClient*, engine::HttpResponse* r) {
    auto* record = static_cast<DownloadRecord*>(r->getRequest()->getUserData());
    record->closeFile();
    deliverProgress(record->id, record->takePendingProgress());
    // A later request for the same bundle made a file of its own: this result is not the one
    // the catalogue waits for, and nothing of it may touch that file.
    const bool superseded = !record->isFileAt(archivePath(record->id));
    if (!r->succeeded() || record->failedLocally()) {
        const std::string error = !record->refusal.empty() ? record->refusal
                                  : record->writeFailed ? "the temporary archive cannot be written"
                                                        : r->getErrorText();
        env.reportQuality("HttpBundleAccess:bundleDownloadError", "(%s) [%ld] %s",
                          record->id.c_str(), r->getResponseCode(), error.c_str());
        if (superseded) return;
        // Before the catalogue hears of it: it may ask for the next download at once.
        keepOrDiscard(*record, r->getResponseCode());
        if (response != nullptr) response->downloadFailed(record->id);
        return;
    }
    if (superseded) return;
    partials.erase(record->id);
    if (refuseMismatch(*record)) {
        if (response != nullptr) response->downloadFailed(record->id);
        return;
    }
    if (response == nullptr) return;  // the catalogue went while the body arrived
    downloadUpdate(record->id, 1.0f);
    response->unpackBundle(record->id, archivePath(record->id).c_str());
}

bool HttpBundleAccess::refuseMismatch(DownloadRecord& record) {
    const std::string mismatch = record.archiveMismatch();
    if (mismatch.empty()) return false;
    env.reportQuality("HttpBundleAccess:archiveMismatch", "(%s) %s", record.id.c_str(),
                      mismatch.c_str());
    std::error_code ignored;
    std::filesystem::remove(archivePath(record.id), ignored);
    return true;
}

void HttpBundleAccess::keepOrDiscard(const DownloadRecord& record, long status) {
    using Body = DownloadRecord::Body;
    switch (record.body) {
        case Body::Whole:
        case Body::Rest:
            // Cut short: continued on the next retry when its version is known.
            if (!record.writeFailed && record.received > 0 && !record.validator.empty()) {
                partials[record.id] =
                    PartialDownload{record.path, record.received, record.validator};
                return;
            }
            break;
        case Body::Pending:
        case Body::Dropped:
            // Nothing was written: an archive an earlier attempt left stays as it was (no
            // connection, a server error), unless the server says its range cannot be had.
            if (record.resumeFrom > 0 && !record.writeFailed && status != 416) return;
            break;
        case Body::Refused:
            break;
    }
    partials.erase(record.id);
    std::error_code ignored;
    std::filesystem::remove(archivePath(record.id), ignored);
}

uint64_t HttpBundleAccess::archiveBound(unsigned size) {
    // Packing adds headers to every file and stores what does not compress: a quarter and a
    // megabyte more than the files is more than any archive of ours needs.
    if (size > 0) return uint64_t{size} + size / 4 + (1u << 20);
    // A bundle that claims no size is bounded by the whole cache.
    const int32_t cache = Config::getInt("MaxCacheSize");
    return cache > 0 ? static_cast<uint64_t>(cache) + (1u << 20) : 1u << 20;
}

std::string HttpBundleAccess::archivePath(const std::string& id) const {
    return BundlePaths(env.writableRoot()).temporaryArchivePath(id);
}

void HttpBundleAccess::deliverProgress(const std::string& id, const std::vector<float>& values) {
    for (const float progress : values) downloadUpdate(id, progress);
}

void HttpBundleAccess::downloadUpdate(std::string id, float progress) {
    if (response != nullptr) response->downloadUpdate(std::move(id), progress);
}
