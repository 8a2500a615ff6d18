#pragma once
// nginx serving a directory on 127.0.0.1 and a free port, for the bundle tests that play a
// production content server. Started by the constructor (check ok()), stopped by the
// destructor. Its access log counts the requests.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/TestHttpServer.h"
#include "tests/unit/system/SystemTestEnv.h"

extern char** environ;

namespace trel_test {

class NginxServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";
    static bool installed() { return std::filesystem::exists(kBinary); }

    /// A certificate (PEM, with its chain) and its key: the server speaks HTTPS with them.
    struct Tls {
        std::filesystem::path certificate, key;
    };

    /// Serves `root`; its working files go below `workDir`. `serverLines` are added inside the
    /// server block (e.g. "location = /broken.zip { return 500; }").
    NginxServer(const std::filesystem::path& root, const std::filesystem::path& workDir,
                const std::string& serverLines = "", const std::optional<Tls>& tls = std::nullopt)
        : dir(workDir), port_(TestHttpServer::closedPort()), https(tls.has_value()) {
        std::filesystem::create_directories(dir / "tmp");
        const std::string tmp = (dir / "tmp").string();
        writeFile(dir / "nginx.conf",
                  "daemon off;\nmaster_process off;\nerror_log " + (dir / "error.log").string() +
                      ";\npid " + (dir / "nginx.pid").string() +
                      ";\nevents { worker_connections 64; }\nhttp {\n  access_log " +
                      accessLogPath().string() + ";\n  client_body_temp_path " + tmp +
                      ";\n  proxy_temp_path " + tmp + ";\n  fastcgi_temp_path " + tmp +
                      ";\n  uwsgi_temp_path " + tmp + ";\n  scgi_temp_path " + tmp +
                      ";\n  server { listen 127.0.0.1:" + std::to_string(port_) +
                      (tls ? " ssl; ssl_certificate " + tls->certificate.string() +
                                 "; ssl_certificate_key " + tls->key.string()
                           : std::string()) +
                      "; root " + root.string() + "; " + serverLines + " }\n}\n");
        const std::string prefix = dir.string(), config = (dir / "nginx.conf").string();
        const char* argv[] = {kBinary, "-p", prefix.c_str(), "-c", config.c_str(), nullptr};
        if (::posix_spawn(&pid, kBinary, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        for (int i = 0; i < 500 && pid > 0 && !accepts(); ++i) ::usleep(10000);
    }
    ~NginxServer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    /// It accepts connections; otherwise errorLog() says why.
    bool ok() const { return pid > 0 && accepts(); }
    int port() const { return port_; }
    std::string url() const {
        return (https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
    }
    std::string accessLog() const { return readFile(accessLogPath()); }
    std::string errorLog() const { return readFile(dir / "error.log"); }

private:
    std::filesystem::path accessLogPath() const { return dir / "access.log"; }
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return connected;
    }

    std::filesystem::path dir;
    int port_;
    bool https;
    pid_t pid = -1;
};

}  // namespace trel_test
