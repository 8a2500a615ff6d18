#pragma once
// The shared HTTP client. Requests are carried out one after another, in the order sent, on
// one network thread (started by the first send); each response is delivered on the main
// thread through SceneManager's scheduler (performFunctionInMainThread), so the handlers run
// during SceneManager::drawFrame, in the order the requests were sent.
//
// Only GET, with the request's extra header fields (a Range, say). Redirects are followed (at
// most 5, http and https only); HTTPS certificates and host names are verified against the
// system's certificate store and an extra authority when one is set (a private server's). A
// certificate that is refused fails the transfer with an error text that begins "the server's
// certificate was refused: ". A transfer succeeds when it completed with status 200 or 206;
// the last answer's header fields come with the response.
//
// file:// addresses inside the file root (setFileRoot; none by default) are answered the way a
// static server answers: 200 with Content-Length, ETag and Last-Modified, 206 with
// Content-Range for a "Range: bytes=N-" whose If-Range names the file's version, 404 for no
// such file, 416 for a range past its end. Any other file:// address fails, and a redirect
// never leads to a file.
//
//   HttpRequest* request = HttpRequest::create();
//   request->setUrl(url);
//   request->setResponseCallback([](HttpClient*, HttpResponse* r) { ... });
//   HttpClient::getInstance().send(request);

#include <memory>
#include <string>

namespace engine {

class HttpRequest;

class HttpClient {
public:
    /// One per process: it owns the one network thread, which carries requests out one after
    /// another in the order sent.
    static HttpClient& getInstance();

    /// Limit on a whole transfer, in whole seconds (0 = none; default 60). Applies to
    /// requests started afterwards.
    void setTimeout(long seconds);
    long getTimeout() const;
    /// A PEM file of certificate authorities trusted beside the system's ("" = none, the
    /// default). Applies to requests started afterwards.
    void setExtraCaFile(const std::string& path);
    std::string getExtraCaFile() const;
    /// Limit on establishing the connection, in whole seconds (30).
    long getConnectTimeout() const;
    /// A transfer that moves fewer than `bytesPerSecond` for `seconds` in a row fails (error
    /// text "Operation too slow..."), so a stalled server cannot hold the one network thread,
    /// and every request queued behind it, for the whole time limit. 0 for either = no such
    /// limit (the default). Applies to requests started afterwards.
    void setLowSpeedLimit(long bytesPerSecond, long seconds);
    long getLowSpeedBytesPerSecond() const;
    long getLowSpeedSeconds() const;
    /// The folder whose files file:// addresses may read (with its subfolders); empty: none.
    /// "/" is refused (no file is served then). Applies to requests started afterwards.
    void setFileRoot(const std::string& directory);

    /// Queues the request (retained until its handler has run). Main thread, like every
    /// use of the request: reference counts are not thread-safe.
    void send(HttpRequest* request);

    /// Stops the network thread: the running transfer is aborted and its handler, like the
    /// handlers of the requests still queued, is not called; the requests are released. A
    /// later send starts a new thread. Also done at process exit. Main thread.
    void shutdown();

private:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
