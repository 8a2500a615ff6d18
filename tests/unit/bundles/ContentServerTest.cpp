// trel-content-server, started as its own process on a free port of 127.0.0.1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "tests/support/ContentServerProcess.h"
#include "tests/unit/bundles/BundleTestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Answer {
    int status = 0;
    std::string headers;
    std::string body;
    /// The value of header `name` (as the server spells it), or "".
    std::string header(const std::string& name) const {
        const size_t at = headers.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        const size_t from = at + name.size() + 4;
        return headers.substr(from, headers.find("\r\n", from) - from);
    }
};

// One HTTP/1.0 GET to 127.0.0.1:port (bounded by a receive time limit); `extra` holds more
// header lines, each ending in CRLF.
Answer get(int port, const std::string& target, const std::string& extra = "") {
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
        ::send(fd, request.data(), request.size(), 0);
        std::string reply;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
        if (reply.size() > 12) answer.status = std::atoi(reply.c_str() + 9);
        const size_t headersEnd = reply.find("\r\n\r\n");
        if (headersEnd != std::string::npos) {
            answer.headers = reply.substr(0, headersEnd + 2);
            answer.body = reply.substr(headersEnd + 4);
        }
    }
    ::close(fd);
    return answer;
}

class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-cs-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        trel_test::writeFile(dir / "site/bundles.xml", "<bundles/>");
        trel_test::writeFile(dir / "site/stream/A.mp4", "frames");
        trel_test::writeFile(dir / "secret.txt", "outside the site");
        server = std::make_unique<trel_test::ContentServerProcess>(
            std::string(TREL_BINARY_DIR) + "/tools/content-server/trel-content-server", dir / "site",
            dir / "log");
        port = server->port();
        ASSERT_GT(port, 0) << trel_test::readFile(dir / "log");
    }
    void TearDown() override {
        if (server) {
            EXPECT_TRUE(server->stop());
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    std::unique_ptr<trel_test::ContentServerProcess> server;
    int port = 0;
};

TEST_F(ContentServerTest, ServesFilesIgnoringTheQueryAndLogsEachRequest) {
    EXPECT_EQ(get(port, "/bundles.xml?t=1766455123").body, "<bundles/>");
    const Answer video = get(port, "/stream/A.mp4?s=");
    EXPECT_EQ(video.status, 200);
    EXPECT_EQ(video.body, "frames");
    const std::string log = trel_test::readFile(dir / "log");
    EXPECT_NE(log.find("GET /bundles.xml?t=1766455123 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /stream/A.mp4?s= 200"), std::string::npos) << log;
}

TEST_F(ContentServerTest, MissingFilesAndPathsOutsideTheRootAre404) {
    EXPECT_EQ(get(port, "/nope.zip").status, 404);
    const Answer outside = get(port, "/../secret.txt");
    EXPECT_EQ(outside.status, 404);
    EXPECT_EQ(outside.body.find("outside the site"), std::string::npos);
    EXPECT_EQ(get(port, "/%2e%2e/secret.txt").status, 404);
}

TEST_F(ContentServerTest, RangesAreAnsweredWhenTheirValidatorStillNamesTheFile) {
    const Answer whole = get(port, "/stream/A.mp4");
    const std::string etag = whole.header("ETag"), date = whole.header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(date.empty());
    struct Case {
        std::string ifRange;
        int status;
        const char* body;
    };
    const Case cases[] = {{"", 206, "mes"},
                          {"If-Range: " + etag + "\r\n", 206, "mes"},
                          {"If-Range: " + date + "\r\n", 206, "mes"},
                          {"If-Range: \"another\"\r\n", 200, "frames"},
                          {"If-Range: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200, "frames"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifRange);
        const Answer part = get(port, "/stream/A.mp4?s=1", "Range: bytes=3-\r\n" + c.ifRange);
        EXPECT_EQ(part.status, c.status);
        EXPECT_EQ(part.body, c.body);
        EXPECT_EQ(part.header("ETag"), etag);
    }
}

TEST(ContentServerUsage, BadArgumentsExitNonZero) {
    const std::string program = std::string(TREL_BINARY_DIR) + "/tools/content-server/trel-content-server";
    std::string out;
    EXPECT_EQ(trel_test::run(program + " --port 1", &out), 2);
    EXPECT_EQ(trel_test::run(program + " --root /nonexistent-dir --port 1", &out), 2);
    EXPECT_EQ(trel_test::run(program + " --root / --port 99999", &out), 2);
}

}  // namespace
