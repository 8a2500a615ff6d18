#pragma once
// trel-content-server started as its own process on a free port of 127.0.0.1, its log (one
// line per request) in a file; stopped with SIGTERM when destroyed. Header only.
//
//   trel_test::ContentServerProcess server(program, siteDir, logFile);
//   ASSERT_GT(server.port(), 0);

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace trel_test {

struct Answer {
    int status = 0;       // 0: no answer
    std::string headers;  // the status line and header lines, each ending in CRLF
    std::string body;     // everything after the headers
    /// The value of header `name` (as the server spells it), or "".
    std::string header(const std::string& name) const {
        const size_t at = headers.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        const size_t from = at + name.size() + 4;
        return headers.substr(from, headers.find("\r\n", from) - from);
    }
};

/// One request (GET unless `method` says otherwise) of `target` to 127.0.0.1:port, sent
/// exactly as written (no client tidies the path up first), with the header lines `extra` (each
/// ending in CRLF); the connection closes after the answer, each receive waits at most 10 s.
inline Answer rawGet(int port, const std::string& target, const std::string& extra = "",
                     const std::string& method = "GET") {
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
        ::send(fd, request.data(), request.size(), 0);
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
            reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (reply.size() > 12) answer.status = std::atoi(reply.c_str() + 9);
    const size_t body = reply.find("\r\n\r\n");
    if (body != std::string::npos) {
        answer.headers = reply.substr(0, body + 2);
        answer.body = reply.substr(body + 4);
    }
    return answer;
}

class ContentServerProcess {
public:
    ContentServerProcess(const std::string& program, const std::filesystem::path& root,
                         const std::filesystem::path& log) {
        const std::string rootText = root.string(), logText = log.string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const char* argv[] = {program.c_str(), "--root", rootText.c_str(), "--port", "0", nullptr};
        if (::posix_spawn(&_pid, program.c_str(), &files, nullptr, const_cast<char**>(argv),
                          environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&files);
        // The chosen port is the first line; wait for it at most five seconds.
        const std::string listening = " on http://127.0.0.1:";
        for (int i = 0; i < 500 && _pid > 0 && _port == 0; ++i) {
            std::ifstream in(log);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            const size_t at = s.find(listening);
            if (at != std::string::npos && s.find('\n', at) != std::string::npos)
                _port = std::atoi(s.c_str() + at + listening.size());
            else
                ::usleep(10000);
        }
    }
    ~ContentServerProcess() { stop(); }
    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;

    /// The port it listens on; 0 when it did not start.
    int port() const { return _port; }

    /// Stops it (SIGTERM) and answers whether it ended with status 0; false when not running.
    bool stop() {
        if (_pid <= 0) return false;
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t _pid = -1;
    int _port = 0;
};

}  // namespace trel_test
