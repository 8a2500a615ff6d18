// e2e-site-server: serves a site directory on 127.0.0.1 like the content server, but can hold
// back one file until another file exists, so an end-to-end script decides when a download
// arrives (it releases it by taking a screenshot with the agreed name). The held file's first
// half goes out at once, so the app is seen half-way through its download.
//
//   e2e-site-server --root DIR --port N [--hold /PATH --release FILE] [--cut /PATH]
//
// --cut: the first request for PATH gets the first half of the file and then the connection
// is dropped (a download cut in half); later requests get the whole file, or the part a Range
// asks for (206) while its If-Range still names the file. Every file carries an ETag.
// Port 0 picks a free port; like the content server it prints "serving DIR on
// http://127.0.0.1:PORT" first. A held request waits at most 60 s, then is answered anyway.
// Each request is logged on stderr: "GET /PATH", followed by " Range: ..." when it had one.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/net/FileVersion.h"

namespace {

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

void waitForRelease(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, hold, release, cut;
    int port = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--root") root = argv[i + 1];
        else if (option == "--port") port = std::atoi(argv[i + 1]);
        else if (option == "--hold") hold = argv[i + 1];
        else if (option == "--release") release = argv[i + 1];
        else if (option == "--cut")
            cut = argv[i + 1];
    }
    if (root.empty() || port < 0 || hold.empty() != release.empty()) {
        std::fprintf(stderr,
                     "usage: e2e-site-server --root DIR --port N [--hold /PATH --release FILE] "
                     "[--cut /PATH]\n");
        return 2;
    }
    const std::filesystem::path base = std::filesystem::weakly_canonical(root);
    httplib::Server server;
    std::atomic<bool> cutDone{false};
    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string range = request.get_header_value("Range");
        std::fprintf(stderr, "GET %s%s%s\n", request.path.c_str(),
                     range.empty() ? "" : " Range: ", range.c_str());
        const std::filesystem::path file = (base / request.path.substr(1)).lexically_normal();
        std::string body;
        if (file.string().rfind(base.string(), 0) != 0 || !readFile(file, body)) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        engine::FileVersion version;
        engine::fileVersion(file, version);
        const std::string& etag = version.etag;
        response.set_header("ETag", etag);
        const std::string ifRange = request.get_header_value("If-Range");
        if (!ifRange.empty() && ifRange != etag) {
            // Another version than the client holds: the whole file (the library answers
            // the ranges left in the request).
            const_cast<httplib::Request&>(request).ranges.clear();
        }
        if (request.path == cut && !cutDone.exchange(true)) {
            auto bytes = std::make_shared<const std::string>(std::move(body));
            response.set_content_provider(bytes->size(), "application/octet-stream",
                                          [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                              const size_t half = bytes->size() / 2;
                                              if (offset >= half)
                                                  return false;  // drops the connection half-way
                                              sink.write(bytes->data() + offset, half - offset);
                                              return true;
                                          });
            return;
        }
        if (request.path != hold) {
            response.set_content(body, "application/octet-stream");
            return;
        }
        auto bytes = std::make_shared<const std::string>(std::move(body));
        const size_t half = bytes->size() / 2;
        response.set_content_provider(
            bytes->size(), "application/octet-stream",
            [bytes, half, release](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= half) waitForRelease(release);
                const size_t end =
                    offset < half ? std::min(half, offset + length) : offset + length;
                sink.write(bytes->data() + offset, end - offset);
                return true;
            });
    });
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "e2e-site-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("serving %s on http://127.0.0.1:%d\n", root.c_str(), bound);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
