#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/net/FileVersion.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {
constexpr const char* kTag = "HttpClient";
constexpr long kMaxRedirects = 5;
// libcurl's receive buffer (bytes). Its default of 16 KiB costs a poll and a recv, and the
// body-write function a call, per 16 KiB; at this size a fast link needs a few per megabyte.
constexpr long kReceiveBufferBytes = 512 * 1024;
// Header bytes kept of one answer; fields past it are dropped (a hostile server cannot make
// the client hold an unbounded list).
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr const char* kRefusedText = "the answer's headers were refused";

constexpr const char* kFileScheme = "file://";

bool isFileAddress(const std::string& url) {
    return url.rfind(kFileScheme, 0) == 0;
}

// The local path a file:// address names (percent-escapes decoded), or "" when it names
// another host than this one.
std::string localPath(const std::string& url) {
    std::string path;
    CURLU* parsed = curl_url();
    char* host = nullptr;
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &part, CURLU_URLDECODE) == CURLUE_OK) {
        const bool local = curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK ||
                           host[0] == '\0' || std::string_view(host) == "localhost";
        if (local) path = part;
    }
    curl_free(host);
    curl_free(part);
    curl_url_cleanup(parsed);
    return path;
}

// The first byte of a "Range: bytes=N-" field; false for no field or another form.
bool rangeStart(const std::string& field, unsigned long long& first) {
    constexpr std::string_view kPrefix = "bytes=";
    if (field.rfind(kPrefix, 0) != 0 || field.size() < kPrefix.size() + 2 || field.back() != '-')
        return false;
    const std::string digits = field.substr(kPrefix.size(), field.size() - kPrefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    first = std::strtoull(digits.c_str(), &end, 10);
    return *end == '\0';
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

struct HttpClient::Impl {
    // Requests are retained and released on the main thread only (reference counts are not
    // atomic): the queue holds references taken by send, and each one is dropped by the
    // main-thread delivery or by shutdown.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<HttpRequest*> queue;
    HttpRequest* running = nullptr;  // taken by the network thread, not yet delivered
    std::thread worker;
    bool stopping = false;           // guarded by mutex
    std::atomic<bool> abort{false};  // read by the running transfer
    std::atomic<long> timeout{60};
    static constexpr long connectTimeout = 30;
    std::atomic<long> lowSpeedBytes{0};
    std::atomic<long> lowSpeedSeconds{0};
    std::string fileRoot;  // guarded by mutex; canonical, or empty: no file is served
    std::string caFile;    // guarded by mutex

    // What the network thread learns about one transfer.
    struct Result {
        bool succeeded = false;
        long status = 0;
        std::string errorText;
        HttpHeaders headers;
        std::vector<char> body;
    };

    // State of the one transfer in progress, seen by curl's callbacks.
    struct Transfer {
        const HttpRequest* request;
        Result* result;
        const std::atomic<bool>* abort;
        long status = 0;           // of the answer whose headers are arriving
        size_t headerBytes = 0;    // kept of that answer
        bool announced = false;    // the headers function has seen the answer
        bool accepted = true;      // and took it
        CURLU* address = nullptr;  // a file's checked address, owned

        // Hands the answer to the headers function once; whether it took it.
        bool announce() {
            if (!announced) {
                announced = true;
                if (auto seen = request->getHeadersFunction())
                    accepted = seen(status, result->headers, request->getWritePointer());
            }
            return accepted;
        }
    };

    // Every header line of every answer, redirects included: a status line starts a new
    // answer, so what is kept at the end belongs to the last one.
    static size_t onHeader(char* ptr, size_t size, size_t nmemb, void* userp) {
        auto* t = static_cast<Transfer*>(userp);
        const size_t n = size * nmemb;
        const std::string_view line(ptr, n);
        if (line.substr(0, 5) == "HTTP/") {
            t->result->headers.clear();
            t->headerBytes = 0;
            const size_t space = line.find(' ');
            t->status = space != std::string_view::npos
                            ? std::atol(std::string(line.substr(space + 1, 3)).c_str())
                            : 0;
            return n;
        }
        const size_t colon = line.find(':');
        // Blank lines end a block; lines without a colon (and obsolete folded lines, which
        // begin with white space) carry no field of ours.
        if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t')
            return n;
        if (t->headerBytes + n > kMaxHeaderBytes) return n;
        t->headerBytes += n;
        t->result->headers.add(std::string(trimmed(line.substr(0, colon))),
                               std::string(trimmed(line.substr(colon + 1))));
        return n;
    }

    static size_t onBody(char* ptr, size_t size, size_t nmemb, void* userp) {
        auto* t = static_cast<Transfer*>(userp);
        if (!t->announce()) return 0;  // ends the transfer
        if (auto write = t->request->getWriteFunction())
            return write(ptr, size, nmemb, t->request->getWritePointer());
        t->result->body.insert(t->result->body.end(), ptr, ptr + size * nmemb);
        return size * nmemb;
    }

    // curl calls this at least once a second, also while connecting: a non-zero answer ends
    // the transfer, which keeps shutdown prompt.
    static int onProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(userp)->abort->load() ? 1 : 0;
    }

    std::string extraCaFile() {
        std::lock_guard<std::mutex> lock(mutex);
        return caFile;
    }

    // A file:// address is answered as a content server would answer it: the status, size,
    // version and range fields come from the file itself, and curl reads the bytes asked for.
    // Only files inside the file root are served, and only the "bytes=N-" range (with its
    // If-Range) that the bundle downloads send. False when no transfer is to run: the answer
    // (an error status, or a refusal in errorText) is complete already.
    bool prepareFile(CURL* curl, Transfer& transfer) {
        Result& result = *transfer.result;
        std::string root;
        {
            std::lock_guard lock(mutex);
            root = fileRoot;
        }
        namespace fs = std::filesystem;
        const std::string path = localPath(transfer.request->getUrl());
        std::error_code error;
        const fs::path file = path.empty() ? fs::path() : fs::weakly_canonical(path, error);
        const std::string inside = file.string();
        if (root.empty() || path.empty() || error || inside.size() <= root.size() ||
            inside.compare(0, root.size(), root) != 0 || inside[root.size()] != '/') {
            result.errorText = "the address is outside the files this client serves";
            return false;
        }
        FileVersion version;
        if (!fs::is_regular_file(file, error) || !fileVersion(file, version)) {
            transfer.status = 404;
            return false;
        }
        const HttpHeaders& asked = transfer.request->getHeaders();
        unsigned long long first = 0;
        const std::string& ifRange = asked.get("If-Range");
        const bool ranged =
            rangeStart(asked.get("Range"), first) &&
            (ifRange.empty() || ifRange == version.etag || ifRange == version.lastModified);
        result.headers.add("Accept-Ranges", "bytes");
        result.headers.add("ETag", version.etag);
        result.headers.add("Last-Modified", version.lastModified);
        const std::string size = std::to_string(version.size);
        if (ranged && first >= version.size) {
            transfer.status = 416;
            result.headers.add("Content-Range", "bytes */" + size);
            return false;
        }
        if (ranged) {
            transfer.status = 206;
            result.headers.add("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                    std::to_string(version.size - 1) + "/" + size);
            result.headers.add("Content-Length", std::to_string(version.size - first));
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(first));
        } else {
            transfer.status = 200;
            result.headers.add("Content-Length", size);
        }
        // The file checked above, whatever links or dot segments the address had.
        CURLU* checked = curl_url();
        curl_url_set(checked, CURLUPART_SCHEME, "file", 0);
        curl_url_set(checked, CURLUPART_PATH, inside.c_str(), CURLU_URLENCODE);
        curl_easy_setopt(curl, CURLOPT_CURLU, checked);
        transfer.address = checked;
        return true;
    }

    void perform(CURL* curl, const HttpRequest* request, Result& result) {
        Transfer transfer{request, &result, &abort};
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_reset(curl);
        const bool local = isFileAddress(request->getUrl());
        curl_slist* fields = nullptr;
        if (local) {
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "file");
            if (!prepareFile(curl, transfer)) {
                result.status = transfer.status;
                if (result.status != 0) transfer.announce();
                if (!result.errorText.empty())
                    ENGINE_LOGD(kTag, "%s: %s", request->getUrl().c_str(),
                                result.errorText.c_str());
                return;
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_URL, request->getUrl().c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            // The extra authority replaces the system's bundle file only: the system's
            // certificate directory (CURLOPT_CAPATH) stays in use beside it.
            const std::string authorities = extraCaFile();
            if (!authorities.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.c_str());
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
            for (const auto& [name, value] : request->getHeaders().fields())
                fields = curl_slist_append(fields, (name + ": " + value).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
        }
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout.load());
        if (const long bytes = lowSpeedBytes.load(), seconds = lowSpeedSeconds.load();
            bytes > 0 && seconds > 0) {
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, bytes);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
        }
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(fields);
        curl_url_cleanup(transfer.address);
        if (local) {
            result.status = transfer.status;
        } else {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        }
        // A complete answer without a body is shown to the headers function now; one that
        // broke off before its body is not (its headers may be incomplete).
        if (code == CURLE_OK && result.status != 0) transfer.announce();
        result.succeeded =
            code == CURLE_OK && transfer.accepted && (result.status == 200 || result.status == 206);
        if (!transfer.accepted) {
            result.errorText = kRefusedText;
        } else if (code != CURLE_OK) {
            result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
            if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
                result.errorText = "the server's certificate was refused: " + result.errorText;
        }
        if (!result.errorText.empty())
            ENGINE_LOGD(kTag, "%s: %s", request->getUrl().c_str(), result.errorText.c_str());
    }

    // One response on its way to the main thread. It owns the reference the queue took and
    // drops it when destroyed, on the main thread: after the handler ran, or unrun when the
    // scheduler drops its queued functions (SceneManager::reset), so neither the request nor
    // its target outlives a reset. Move-only, so the reference is dropped exactly once.
    struct PendingDelivery {
        HttpClient* client;
        RefPtr<HttpRequest> request;
        Result result;

        void operator()() {
            HttpResponse response(request.get());
            response._succeeded = result.succeeded;
            response._responseCode = result.status;
            response._errorText = std::move(result.errorText);
            response._headers = std::move(result.headers);
            response._body = std::move(result.body);
            if (const auto& callback = request->getResponseCallback()) callback(client, &response);
        }
    };

    void run(HttpClient* client) {
        CURL* curl = curl_easy_init();
        for (;;) {
            HttpRequest* request = nullptr;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) break;
                request = running = queue.front();
                queue.pop_front();
            }
            Result result;
            if (curl) {
                perform(curl, request, result);
            } else {
                result.errorText = "cannot start a transfer";
            }
            {
                std::lock_guard lock(mutex);
                if (stopping) break;  // shutdown releases `running`
                running = nullptr;
            }
            SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
                PendingDelivery{client, RefPtr<HttpRequest>::adopt(request), std::move(result)});
        }
        if (curl) curl_easy_cleanup(curl);
    }
};

HttpClient& HttpClient::getInstance() {
    static HttpClient instance;
    return instance;
}

HttpClient::HttpClient() : _impl(std::make_unique<Impl>()) {
    // The network thread posts to SceneManager's scheduler until this client is destroyed,
    // so SceneManager must be built first (and therefore destroyed after it).
    SceneManager::getInstance();
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpClient::~HttpClient() {
    shutdown();
    curl_global_cleanup();
}

void HttpClient::setTimeout(long seconds) {
    _impl->timeout = seconds < 0 ? 0 : seconds;
}
long HttpClient::getTimeout() const {
    return _impl->timeout;
}
void HttpClient::setExtraCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->caFile = path;
}
std::string HttpClient::getExtraCaFile() const {
    return _impl->extraCaFile();
}
long HttpClient::getConnectTimeout() const {
    return _impl->connectTimeout;
}
void HttpClient::setLowSpeedLimit(long bytesPerSecond, long seconds) {
    _impl->lowSpeedBytes = bytesPerSecond < 0 ? 0 : bytesPerSecond;
    _impl->lowSpeedSeconds = seconds < 0 ? 0 : seconds;
}
long HttpClient::getLowSpeedBytesPerSecond() const {
    return _impl->lowSpeedBytes;
}
long HttpClient::getLowSpeedSeconds() const {
    return _impl->lowSpeedSeconds;
}

void HttpClient::setFileRoot(const std::string& directory) {
    std::error_code error;
    const std::filesystem::path root = directory.empty()
                                           ? std::filesystem::path()
                                           : std::filesystem::weakly_canonical(directory, error);
    std::lock_guard lock(_impl->mutex);
    _impl->fileRoot = error ? std::string() : root.string();
    if (_impl->fileRoot == "/") _impl->fileRoot.clear();  // never the whole disk
}

void HttpClient::send(HttpRequest* request) {
    ENGINE_ASSERT(request, "HttpClient::send: null request");
    for (const auto& [name, value] : request->getHeaders().fields())
        ENGINE_ASSERT(HttpHeaders::isValidField(name, value), "HttpClient::send: bad header field");
    request->retain();
    std::lock_guard lock(_impl->mutex);
    _impl->queue.push_back(request);
    if (!_impl->worker.joinable()) _impl->worker = std::thread([this] { _impl->run(this); });
    _impl->wake.notify_one();
}

void HttpClient::shutdown() {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
        _impl->abort = true;
    }
    _impl->wake.notify_all();
    if (_impl->worker.joinable()) _impl->worker.join();
    std::deque<HttpRequest*> dropped;
    {
        std::lock_guard lock(_impl->mutex);
        dropped.swap(_impl->queue);
        if (_impl->running) dropped.push_front(std::exchange(_impl->running, nullptr));
        _impl->stopping = false;
        _impl->abort = false;
    }
    for (HttpRequest* request : dropped) request->release();
}

}  // namespace engine
