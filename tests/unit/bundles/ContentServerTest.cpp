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

using trel_test::Answer;

// The target is passed on as written, which the tests with /../ depend on. Each header line in
// extra has to bring its own line end.
Answer get(int port, const std::string& target, const std::string& extra = "") {
    return trel_test::rawGet(port, target, extra);
}

// Gives each test its own directory and server process. The served root is the site folder, so
// secret.txt lies one level above it.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so it needs a writable string.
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
    // Runs even when SetUp stopped at a failed ASSERT, hence the null check. The server is stopped
    // before its root and log are deleted.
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
    // The query has no part in finding the file, yet the log line keeps it.
    EXPECT_EQ(get(port, "/bundles.xml?t=1766455123").body, "<bundles/>");
    const Answer video = get(port, "/stream/A.mp4?s=");
    EXPECT_EQ(video.status, 200);
    EXPECT_EQ(video.body, "frames");
    // The log is read without waiting, so the lines must be written by the time the answers are
    // in.
    const std::string log = trel_test::readFile(dir / "log");
    EXPECT_NE(log.find("GET /bundles.xml?t=1766455123 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /stream/A.mp4?s= 200"), std::string::npos) << log;
}

TEST_F(ContentServerTest, MissingFilesAndPathsOutsideTheRootAre404) {
    // A path that leaves the root gets the same 404 as a missing file. The form with %2e%2e shows
    // that the check holds for the decoded path too.
    EXPECT_EQ(get(port, "/nope.zip").status, 404);
    const Answer outside = get(port, "/../secret.txt");
    EXPECT_EQ(outside.status, 404);
    EXPECT_EQ(outside.body.find("outside the site"), std::string::npos);
    EXPECT_EQ(get(port, "/%2e%2e/secret.txt").status, 404);
}

TEST_F(ContentServerTest, RangesAreAnsweredWhenTheirValidatorStillNamesTheFile) {
    const Answer whole = get(port, "/stream/A.mp4");
    // The validators come from a real answer, because the date depends on when SetUp wrote the
    // file.
    const std::string etag = whole.header("ETag"), date = whole.header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(date.empty());
    struct Case {
        std::string ifRange;
        int status;
        const char* body;
    };
    // Bytes from offset 3 of the six in frames are mes. Without If-Range, or with one that
    // matches, the part comes with 206; any other validator brings the whole file with 200, so a
    // client never joins two versions.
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

TEST_F(ContentServerTest, HeadAnswersWithTheHeadersOfGetAndNoBody) {
    for (const char* target : {"/bundles.xml", "/stream/A.mp4"}) {
        SCOPED_TRACE(target);
        const Answer got = get(port, target);
        const Answer head = trel_test::rawGet(port, target, "", "HEAD");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.body, "");
        for (const char* name : {"ETag", "Last-Modified", "Content-Length", "Content-Type"}) {
            EXPECT_FALSE(got.header(name).empty()) << name;
            EXPECT_EQ(head.header(name), got.header(name)) << name;
        }
    }
    EXPECT_EQ(trel_test::rawGet(port, "/nope.zip", "", "HEAD").status, 404);
}

// All three end with 2 before serving anything: no root, a root that does not exist, and a port
// above 65535. A server that started in spite of them would keep run waiting for its output to
// end.
TEST(ContentServerUsage, BadArgumentsExitNonZero) {
    const std::string program = std::string(TREL_BINARY_DIR) + "/tools/content-server/trel-content-server";
    std::string out;
    EXPECT_EQ(trel_test::run(program + " --port 1", &out), 2);
    EXPECT_EQ(trel_test::run(program + " --root /nonexistent-dir --port 1", &out), 2);
    EXPECT_EQ(trel_test::run(program + " --root / --port 99999", &out), 2);
}

}  // namespace
