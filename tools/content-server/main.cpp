// trel-content-server --root DIR --port N   (also --help, --version)
//
// Serves the files below DIR as a static site on 127.0.0.1 only (the bundle manifest, the
// archives, streamed videos), the way a static server or CDN would in production. Query
// strings are ignored; paths that would leave DIR, symbolic links out of it included, are
// answered 404. Every file carries an ETag and a Last-Modified date, and a range request is
// answered with the range (206) unless its If-Range names another version of the file, which then
// comes whole (200), so a client continuing a cut download never glues two versions. One log line
// per request goes to stdout. Port 0 picks a free port; the chosen one is printed first. SIGINT or
// SIGTERM stops it.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/net/FileVersion.h"

namespace {

constexpr const char* kHost = "127.0.0.1";

constexpr const char* kUsage =
    "usage: trel-content-server --root DIR --port N\n"
    "  --root DIR  the site to serve (the build's site/, or share/trel/site when installed)\n"
    "  --port N    port of 127.0.0.1 to listen on; 0 picks a free one (printed first)\n"
    "  --help, --version\n";

int usage(const char* problem) {
    std::fprintf(stderr, "trel-content-server: %s\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("trel-content-server %s\n", TREL_VERSION);
            return 0;
        }
        if ((arg == "--root" || arg == "--port") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--root") {
                root = value;
            } else {
                char* end = nullptr;
                port = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || port < 0 || port > 65535)
                    return usage("bad --port");
            }
        } else {
            return usage(("unexpected argument " + arg).c_str());
        }
    }
    if (root.empty() || port < 0) return usage("--root and --port are required");
    if (!std::filesystem::is_directory(root)) return usage("--root is not a directory");

    // Signals are taken by one waiting thread, so stopping the server happens outside a
    // signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    // The library listens with a queue of 5 connections: a burst of clients (a class of
    // tablets opening the app together) overflows it and the kernel drops their handshakes,
    // which come back only after seconds of retransmission. The listening socket is kept here
    // to lengthen the queue once it is bound.
    int listening = -1;
    server.set_socket_options([&listening](socket_t socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    if (!server.set_mount_point("/", root)) return usage("--root cannot be served");
    std::error_code error;
    const std::filesystem::path realRoot = std::filesystem::canonical(root, error);
    if (error) return usage("--root cannot be resolved");
    // The library refuses ".." but follows symbolic links: a file is served only when its
    // real place, links resolved, is below the real root. A file that is served carries its
    // version, on GET and HEAD alike (caches revalidate with HEAD): the library's own file
    // handler is not called for HEAD, so the headers are set here, before routing.
    server.set_pre_routing_handler(
        [realRoot](const httplib::Request& request, httplib::Response& response) {
            std::error_code ec;
            const auto real = std::filesystem::weakly_canonical(
                realRoot / std::filesystem::path(request.path).relative_path(), ec);
            const auto inside = real.lexically_relative(realRoot);
            if (ec || inside.empty() || *inside.begin() == "..") {
                response.status = 404;
                response.set_content("not found\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            engine::FileVersion version;
            if (std::filesystem::is_regular_file(real, ec) &&
                engine::fileVersion(real, version)) {
                response.set_header("ETag", version.etag);
                response.set_header("Last-Modified", version.lastModified);
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The request's ranges are known only here, after routing (its version headers were set
    // before it).
    const std::filesystem::path base = std::filesystem::weakly_canonical(root);
    server.set_file_request_handler(
        [&base](const httplib::Request& request, httplib::Response& response) {
            engine::FileVersion version;
            if (!engine::fileVersion((base / request.path.substr(1)).lexically_normal(),
                                             version))
                return;
            const std::string ifRange = request.get_header_value("If-Range");
            if (!request.ranges.empty() && !ifRange.empty() && ifRange != version.etag &&
                ifRange != version.lastModified) {
                // Another version than the client holds: the whole file, not the range.
                // (The library applies the request's ranges when it writes the answer.)
                const_cast<httplib::Request&>(request).ranges.clear();
                response.status = 200;
            }
        });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::string target = request.path;
        if (!request.params.empty()) {
            std::string query;
            for (const auto& [key, value] : request.params)
                query += (query.empty() ? "" : "&") + key + "=" + value;
            target += "?" + query;
        }
        std::printf("%s %s %d %zu\n", request.method.c_str(), target.c_str(), response.status,
                    response.body.size());
        std::fflush(stdout);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        response.set_content("not found\n", "text/plain");
    });

    const int bound =
        port == 0
            ? server.bind_to_any_port(kHost)
            : (server.bind_to_port(kHost, static_cast<int>(port)) ? static_cast<int>(port) : -1);
    if (bound < 0 || ::listen(listening, SOMAXCONN) != 0) {
        std::fprintf(stderr, "trel-content-server: cannot listen on %s:%ld\n", kHost, port);
        return 1;
    }
    std::printf("serving %s on http://%s:%d\n", root.c_str(), kHost, bound);
    std::fflush(stdout);

    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.listen_after_bind();
    pthread_kill(stopper.native_handle(), SIGTERM);  // when listening ended on its own
    stopper.join();
    return 0;
}
