// trel-content-server under load and under hostile paths: 200 clients at once on 127.0.0.1,
// each downloading a few of the site's bundle archives (every byte compared with the file),
// and requests for places outside its root (".." plain and encoded, absolute paths, symbolic
// links that lead out) answered 404 without a byte of what lies outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/unit/system/SystemTestEnv.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "a grown-up's private file";

class ContentServerLoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-cs-load-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        fs::create_directories(dir / "site");
        for (const auto& entry : fs::directory_iterator(TREL_SITE_DIR))
            if (entry.path().extension() == ".zip") {
                fs::copy_file(entry.path(), dir / "site" / entry.path().filename());
                archives.push_back(entry.path().filename().string());
            }
        ASSERT_GE(archives.size(), 4u);
        trel_test::writeFile(dir / "secret.txt", kSecret);
        fs::create_symlink(dir / "secret.txt", dir / "site/linked.txt");
        fs::create_symlink("../secret.txt", dir / "site/relative.txt");
        fs::create_directory_symlink(dir, dir / "site/up");
        const std::string program = TREL_CONTENT_SERVER;
        const std::string root = (dir / "site").string(), log = (dir / "log").string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const char* argv[] = {program.c_str(), "--root", root.c_str(), "--port", "0", nullptr};
        ASSERT_EQ(::posix_spawn(&server, program.c_str(), &files, nullptr, const_cast<char**>(argv),
                                environ),
                  0);
        posix_spawn_file_actions_destroy(&files);
        const std::string listening = " on http://127.0.0.1:";
        for (int i = 0; i < 500 && port == 0; ++i) {
            const std::string text = trel_test::readFile(dir / "log");
            const size_t at = text.find(listening);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                port = std::atoi(text.c_str() + at + listening.size());
            else
                ::usleep(10000);
        }
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        if (server > 0) {
            ::kill(server, SIGTERM);
            int status = 0;
            ::waitpid(server, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    /// The status line's code and everything after the headers, for `target` sent exactly as
    /// written (no client tidies it up first).
    std::pair<int, std::string> rawGet(const std::string& target) const {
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
                "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            ::send(fd, request.data(), request.size(), 0);
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                reply.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        const int status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
        const size_t body = reply.find("\r\n\r\n");
        return {status, body == std::string::npos ? "" : reply.substr(body + 4)};
    }

    fs::path dir;
    std::vector<std::string> archives;
    pid_t server = -1;
    int port = 0;
};

TEST_F(ContentServerLoad, TwoHundredClientsAtOnceGetEveryByteRight) {
    constexpr int kClients = 200;
    constexpr size_t kFilesEach = 4;
    std::vector<std::string> bytes;
    for (const std::string& name : archives)
        bytes.push_back(trel_test::readFile(dir / "site" / name));
    std::atomic<int> wrong{0}, failed{0}, done{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(30);
            client.set_read_timeout(60);
            for (size_t k = 0; k < kFilesEach; ++k) {
                const size_t file = (static_cast<size_t>(c) + k * 7) % archives.size();
                const auto answer = client.Get("/" + archives[file] + "?c=" + std::to_string(c));
                if (!answer || answer->status != 200)
                    ++failed;
                else if (answer->body != bytes[file])
                    ++wrong;
                else
                    ++done;
            }
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(done.load(), kClients * static_cast<int>(kFilesEach));
}

TEST_F(ContentServerLoad, PathsThatLeaveTheRootAre404) {
    ASSERT_EQ(rawGet("/" + archives[0]).first, 200);
    const std::string secret = dir.string() + "/secret.txt";
    for (const std::string& target :
         {std::string("/../secret.txt"), std::string("/%2e%2e/secret.txt"),
          std::string("/%2E%2E/secret.txt"), std::string("/.%2e/secret.txt"),
          std::string("/%2e%2e%2fsecret.txt"), std::string("/x/../../secret.txt"),
          std::string("/..%5csecret.txt"), "/" + secret, "//" + secret, "/%2f" + secret.substr(1),
          std::string("/linked.txt"), std::string("/relative.txt"), std::string("/up/secret.txt"),
          std::string("/up/site/linked.txt")}) {
        const auto [status, body] = rawGet(target);
        EXPECT_EQ(status, 404) << target;
        EXPECT_EQ(body.find(kSecret), std::string::npos) << target;
    }
}

}  // namespace
