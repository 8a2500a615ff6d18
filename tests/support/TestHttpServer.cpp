/*
 * Runs an httplib server on its own thread and answers GET requests from replies that a test
 * registers. The handler logs the request, looks its path up among the routes and then the
 * directories, narrows the body to a range if the reply allows it, and sends it at once, piece by
 * piece, or as an answer that never completes. The test thread and the handler threads share the
 * state in Impl under one mutex. Waits while answering go through pause(), so the destructor must
 * set the flag and notify before it stops the server and joins the thread.
 */
#include "tests/support/TestHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace trel_test {

namespace {
constexpr const char* kHost = "127.0.0.1";

// A relative path that stays below its directory: no "..", no absolute part.
bool staysInside(const std::filesystem::path& relative) {
    // Joining a directory with an absolute path drops the directory: "/srv" / "/etc/x" is
    // "/etc/x".
    if (relative.is_absolute()) return false;
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}
// An HTTPS server with a fresh self-signed certificate for 127.0.0.1 (an EC key; valid for
// an hour from now).
std::unique_ptr<httplib::Server> selfSignedServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("TestHttpServer: cannot make a key");
    // The field counts from zero, so 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(kHost), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // The address matches, so the one thing wrong is that nobody vouches for the issuer.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* san =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // The signature covers the fields and extensions above, so it has to come after all of them.
    X509_sign(cert, key, EVP_sha256());
    auto server = std::make_unique<httplib::SSLServer>(cert, key);  // takes its own references
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server->is_valid()) throw std::runtime_error("TestHttpServer: TLS setup failed");
    return server;
}
}  // namespace

struct TestHttpServer::Impl {
    std::unique_ptr<httplib::Server> owned;
    // Bound to *owned, so it must stay declared after it: members are initialised in declaration
    // order.
    httplib::Server& server;
    std::string scheme;
    std::thread thread;
    int port = -1;

    explicit Impl(Scheme kind)
        : owned(kind == Scheme::Http ? std::make_unique<httplib::Server>() : selfSignedServer()),
          server(*owned),
          scheme(kind == Scheme::Http ? "http" : "https") {}

    // Guards stopping, the routes, the directories and both logs. It is not recursive: code that
    // holds it must not call pause() or lookUp().
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Replies of each path in turn (the last one repeats), and how many were taken.
    struct Route {
        // Never empty: serve() stores one reply and serveInTurn() refuses an empty list. lookUp()
        // relies on that when it computes size() - 1.
        std::vector<Reply> replies;
        size_t taken = 0;
    };
    std::map<std::string, Route> routes;
    std::vector<std::pair<std::string, std::filesystem::path>> directories;
    std::vector<std::string> log;
    std::vector<httplib::Headers> logHeaders;

    /// Waits `seconds`; false when the server is stopping meanwhile.
    bool pause(double seconds) {
        std::unique_lock lock(mutex);
        // The mutex is given up during the wait, so other requests go on. The predicate is checked
        // first, so a call after the stop returns at once, and pause(0) simply asks whether the
        // server is stopping.
        return !stopped.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return stopping; });
    }

    // Fills reply with a copy, so the test may replace the route while the answer is still being
    // sent. Among directories the first registered one that holds the file wins. Returns false
    // when nothing matches, which handle() turns into the 404.
    bool lookUp(const std::string& path, Reply& reply) {
        std::lock_guard lock(mutex);
        auto route = routes.find(path);
        if (route != routes.end()) {
            Route& r = route->second;
            // With two replies, the first three requests take indexes 0, 1 and 1: taken keeps
            // counting, the index stops at the last reply.
            reply = r.replies[std::min(r.taken++, r.replies.size() - 1)];
            return true;
        }
        for (const auto& [prefix, dir] : directories) {
            if (path.compare(0, prefix.size(), prefix) != 0) continue;
            // The prefix needs its trailing slash: "/site/" leaves "a.txt" of "/site/a.txt", while
            // "/site" leaves "/a.txt", which staysInside() refuses as absolute.
            const std::filesystem::path relative = path.substr(prefix.size());
            const std::filesystem::path file = dir / relative;
            std::error_code ec;
            // The path is judged before the disk is touched. With the error_code a failing check
            // counts as no file instead of throwing, and the next directory gets its turn.
            if (!staysInside(relative) || !std::filesystem::is_regular_file(file, ec)) continue;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            reply = Reply{.body = bytes.str()};
            return true;
        }
        return false;
    }

    /// Turns `reply` into the answer to one range; false when the answer (416) is complete.
    static bool applyRange(const httplib::Request& request, httplib::Range range, Reply& reply,
                           httplib::Response& response) {
        const std::string ifRange = request.get_header_value("If-Range");
        if (!ifRange.empty() && ifRange != reply.etag && ifRange != reply.lastModified)
            return true;  // another version than the client holds: the whole body
        const size_t size = reply.body.size();
        // A suffix range such as "bytes=-5" arrives with first = -1 and also ends here. With an
        // empty body every start is too large, so size - 1 below cannot wrap around.
        if (range.first < 0 || static_cast<size_t>(range.first) >= size) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return false;
        }
        const size_t first = static_cast<size_t>(range.first);
        // For a 10-byte body "bytes=4-" has second = -1 and gives last = 9, so 6 bytes and "bytes
        // 4-9/10"; "bytes=4-99" is clipped to the same.
        const size_t last =
            range.second < 0 ? size - 1 : std::min(size - 1, static_cast<size_t>(range.second));
        reply.status = 206;
        reply.body = reply.body.substr(first, last - first + 1);
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                 std::to_string(last) + "/" + std::to_string(size));
        return true;
    }

    // Reply::claimedLength and Reply::endlessBytes.
    void serveHostile(Reply reply, httplib::Response& response) {
        // The library calls the provider after handle() has returned, so the body lives in a
        // shared_ptr that the lambda keeps.
        auto body = std::make_shared<std::string>(std::move(reply.body));
        if (body->empty()) *body = std::string(64 * 1024, 'x');
        if (reply.endlessBytes > 0) {
            const uint64_t bound = reply.endlessBytes;
            response.set_chunked_content_provider(
                reply.contentType, [this, body, bound](size_t offset, httplib::DataSink& sink) {
                    // The bound is checked between writes, and a write sends the whole body: bound
                    // 100 with a 64-byte body stops after 128 bytes. Returning false without
                    // done() leaves out the closing chunk.
                    if (offset >= bound || !pause(0)) return false;
                    return sink.write(body->data(), body->size());
                });
            return;
        }
        response.set_content_provider(static_cast<size_t>(reply.claimedLength), reply.contentType,
                                      [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset < body->size())
                                              return sink.write(body->data() + offset,
                                                                body->size() - offset);
                                          // The rest never comes: held until the client leaves (its
                                          // write fails) or the server stops.
                                          while (sink.is_writable() && pause(0.05)) {
                                          }
                                          return false;
                                      });
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        {
            // Logged before the lookup and the delay, so requests() also shows unknown and delayed
            // paths. The block releases the mutex before lookUp() and pause() lock it again.
            std::lock_guard lock(mutex);
            log.push_back(request.target);
            logHeaders.push_back(request.headers);
        }
        // Ranges are this server's own business (Reply::ranges); the library must not cut
        // the body it is given.
        const httplib::Ranges asked = request.ranges;
        const_cast<httplib::Request&>(request).ranges.clear();
        Reply reply;
        if (!lookUp(request.path, reply))
            reply = Reply{.status = 404, .body = "not found", .contentType = "text/plain"};
        if (!reply.etag.empty()) response.set_header("ETag", reply.etag);
        if (!reply.lastModified.empty()) response.set_header("Last-Modified", reply.lastModified);
        if (reply.ranges && reply.status == 200 && asked.size() == 1 &&
            !applyRange(request, asked[0], reply, response))
            return;
        // When the shutdown interrupts the delay, the handler returns quickly, so the destructor's
        // join does not wait it out.
        if (reply.delaySeconds > 0 && !pause(reply.delaySeconds)) {
            response.status = 503;
            return;
        }
        response.status = reply.status;
        if (!reply.location.empty()) response.set_header("Location", reply.location);
        if (reply.claimedLength > 0 || reply.endlessBytes > 0) {
            serveHostile(std::move(reply), response);
            return;
        }
        const size_t length = std::min(reply.announcedLength, reply.body.size());
        if (reply.cutAfterBytes >= length && reply.chunkDelaySeconds <= 0 && !reply.chunked) {
            response.set_content(reply.body.substr(0, length), reply.contentType.c_str());
            return;
        }
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // Body 100, announcedLength 80, cutAfterBytes 30: the client is told 80 bytes and gets 30.
        const size_t end = std::min(reply.cutAfterBytes, length);
        // A chunk of 0 would write nothing, and the offset would never move on.
        const size_t chunk = std::max<size_t>(reply.chunkSize, 1);
        const double delay = reply.chunkDelaySeconds;
        // Captures by value because the locals of handle() are gone when it runs. With end 10 and
        // chunk 4 it sends 4, 4 and 2 bytes, waiting before each piece if a delay is set.
        auto provide = [this, body, end, chunk, delay](size_t offset, httplib::DataSink& sink) {
            if (offset >= end) return false;  // cut short: the connection closes
            if (delay > 0 && !pause(delay)) return false;
            return sink.write(body->data() + offset, std::min(chunk, end - offset));
        };
        if (reply.chunked) {
            // The closing chunk is sent only for a body sent whole.
            const bool whole = end == body->size();
            response.set_chunked_content_provider(
                reply.contentType, [provide, end, whole](size_t offset, httplib::DataSink& sink) {
                    // An empty body has end 0 and is whole, so the first call already finishes it.
                    // A body shortened by announcedLength is not whole: provide() returns false at
                    // its end and no closing chunk follows.
                    if (offset >= end && whole) {
                        sink.done();
                        return true;
                    }
                    return provide(offset, sink);
                });
            return;
        }
        response.set_content_provider(length, reply.contentType,
                                      [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                          return provide(offset, sink);
                                      });
    }
};

TestHttpServer::TestHttpServer(Scheme scheme) : _impl(std::make_unique<Impl>(scheme)) {
    Impl& impl = *_impl;
    // One request per connection, so no idle keep-alive connection delays the shutdown.
    impl.server.set_keep_alive_max_count(1);
    impl.server.Get(".*", [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.handle(request, response);
    });
    impl.port = impl.server.bind_to_any_port(kHost);  // listening from here on
    // Thrown before the thread exists: destroying a joinable std::thread would terminate the
    // process.
    if (impl.port <= 0) throw std::runtime_error("TestHttpServer: cannot bind 127.0.0.1");
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs, so wait (bounded) for it.
    for (int i = 0; i < 5000 && !impl.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    {
        // The flag changes under the mutex, so a pause() between its check and its sleep cannot
        // miss the wake-up.
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->stopped.notify_all();
    _impl->server.stop();
    _impl->thread.join();
}

int TestHttpServer::port() const {
    return _impl->port;
}

std::string TestHttpServer::url(const std::string& path) const {
    return _impl->scheme + "://" + std::string(kHost) + ":" + std::to_string(_impl->port) + path;
}

void TestHttpServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(_impl->mutex);
    // A fresh Route also sets taken back to 0, so a replaced path starts with its first reply.
    _impl->routes[path] = Impl::Route{{std::move(reply)}};
}

void TestHttpServer::serveInTurn(const std::string& path, std::vector<Reply> replies) {
    if (replies.empty()) throw std::invalid_argument("TestHttpServer::serveInTurn: no reply");
    std::lock_guard lock(_impl->mutex);
    _impl->routes[path] = Impl::Route{std::move(replies)};
}

void TestHttpServer::serveDirectory(const std::string& prefix,
                                    const std::filesystem::path& directory) {
    std::lock_guard lock(_impl->mutex);
    _impl->directories.emplace_back(prefix, directory);
}

std::vector<std::string> TestHttpServer::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

std::vector<std::string> TestHttpServer::requestHeader(const std::string& name) const {
    std::lock_guard lock(_impl->mutex);
    std::vector<std::string> values;
    for (const httplib::Headers& headers : _impl->logHeaders) {
        const auto it = headers.find(name);  // the library compares names without case
        // The empty string holds the place of a request without the header, so positions match
        // requests(). Headers is a multimap; of a repeated header one value is taken.
        values.push_back(it != headers.end() ? it->second : "");
    }
    return values;
}

int TestHttpServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("TestHttpServer::closedPort: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free one, and getsockname() below reads which. The socket
    // never listens, so connections are not accepted there even before the close.
    address.sin_port = 0;
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("TestHttpServer::closedPort: cannot bind 127.0.0.1");
    return ntohs(address.sin_port);
}

}  // namespace trel_test
