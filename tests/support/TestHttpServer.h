#pragma once
// An HTTP server inside the test process, on 127.0.0.1 and a port chosen by the system, with
// fault injection. It listens when the constructor returns and stops (without waiting out
// delays or slow bodies) when destroyed. Library `trel_test_http`.
//
//   trel_test::TestHttpServer server;
//   server.serve("/bundles.xml", {.body = manifest});
//   server.serve("/big.zip", {.body = bytes, .chunkDelaySeconds = 0.01});
//   server.serveDirectory("/", siteDir);            // static files, after the routes
//   client.get(server.url("/bundles.xml?t=1"));      // queries are ignored for matching
//   server.serve("/A.zip", {.body = bytes, .etag = "\"v1\"", .ranges = true});
//
// Unknown paths answer 404 with the body "not found".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trel_test {

/// What the server answers for one path.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    /// Wait before sending anything (the headers included).
    double delaySeconds = 0.0;
    /// Announce the whole body's length but close the connection after this many bytes.
    size_t cutAfterBytes = static_cast<size_t>(-1);
    /// Send the body in chunks of `chunkSize` bytes, waiting this long before each one.
    double chunkDelaySeconds = 0.0;
    size_t chunkSize = 64 * 1024;
    /// A "Location" header (with a 3xx `status`, a redirect).
    std::string location;
    /// Announce this Content-Length (and send no more than it) instead of the body's own.
    size_t announcedLength = static_cast<size_t>(-1);
    /// Send the body with chunked transfer encoding: cut short, the closing chunk never comes.
    bool chunked = false;
    /// Hostile answers. `claimedLength` > 0: the Content-Length says this many bytes (say
    /// 10 GB), the body is sent, and then nothing more comes: the connection is held open
    /// until the client gives up or the server stops.
    uint64_t claimedLength = 0;
    /// `endlessBytes` > 0: a chunked body that repeats `body` over and over and never ends,
    /// up to this many bytes (a bound for the test, far past anything the client accepts).
    uint64_t endlessBytes = 0;
    /// Validators sent with the answer when not empty ("ETag", "Last-Modified").
    std::string etag;
    std::string lastModified;
    /// Answer a request for one range "bytes=N-" or "bytes=N-M" of a 200 reply with 206,
    /// Content-Range and that part of the body (the faults above then apply to the part),
    /// unless its If-Range names neither `etag` nor `lastModified` (then the whole body, 200);
    /// a range that starts past the body is answered 416. When false a Range is ignored: the
    /// whole body comes with 200, as from a server without range support.
    bool ranges = false;
};

class TestHttpServer {
public:
    enum class Scheme {
        Http,
        /// HTTPS with a certificate for 127.0.0.1 made just now and signed by itself, which
        /// no client trusts.
        HttpsSelfSigned,
    };

    explicit TestHttpServer(Scheme scheme = Scheme::Http);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const;
    /// "http://127.0.0.1:<port>" + path (path starts with "/"); "https://" for HTTPS.
    std::string url(const std::string& path) const;

    /// Answers requests for exactly `path` (the query is not compared); replaces an earlier
    /// reply for it. Safe while the server runs.
    void serve(const std::string& path, Reply reply);
    /// Answers the requests for `path` with `replies` in turn, the last one for every request
    /// after it (e.g. a cut answer, then a whole one). Safe while the server runs.
    void serveInTurn(const std::string& path, std::vector<Reply> replies);
    /// Serves the files below `directory` under the URL prefix `prefix` (e.g. "/").
    void serveDirectory(const std::string& prefix, const std::filesystem::path& directory);

    /// Request targets (path and query) received so far, in order of arrival.
    std::vector<std::string> requests() const;
    /// The value of header `name` in each request received so far ("" where it had none), in
    /// the order of requests().
    std::vector<std::string> requestHeader(const std::string& name) const;

    /// A port on 127.0.0.1 that was bound and closed just now: connecting to it is refused.
    static int closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace trel_test
