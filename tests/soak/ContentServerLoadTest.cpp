// trel-content-server under load and under hostile paths: 200 clients at once on 127.0.0.1,
// each downloading a few of the site's bundle archives (every byte compared with the file),
// and requests for places outside its root (".." plain and encoded, absolute paths, symbolic
// links that lead out) answered 404 without a byte of what lies outside.
#include <gtest/gtest.h>
#include <httplib.h>
#include <atomic>
#include <memory>
#include <thread>

#include "tests/support/ContentServerProcess.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

namespace fs = std::filesystem;

// The fixture builds a temporary directory whose `site` subdirectory is the served root, with a
// file holding this text just above it, and starts a server on that root for each test. One test
// has many threads fetch the copied archives and compares the bodies with bytes read from disk
// beforehand. The other asks for the outside file by many spellings and looks for this text in the
// answers.
constexpr const char* kSecret = "a grown-up's private file";

class ContentServerLoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-cs-load-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable string.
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
        // A relative link target resolves from the link's own directory, `site`, so this reaches
        // the same file as the absolute link above.
        fs::create_symlink("../secret.txt", dir / "site/relative.txt");
        // Makes the root's parent reachable as /up, so /up/site/linked.txt leaves the root,
        // re-enters it and leaves again.
        fs::create_directory_symlink(dir, dir / "site/up");
        server = std::make_unique<trel_test::ContentServerProcess>(TREL_CONTENT_SERVER,
                                                                   dir / "site", dir / "log");
        port = server->port();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // The server object goes first, since its root and log path lie in the directory removed
        // next.
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    std::vector<std::string> archives;
    std::unique_ptr<trel_test::ContentServerProcess> server;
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
    // `c` is captured by value because the loop changes it; everything else is shared by reference
    // and must outlive the threads.
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(30);
            client.set_read_timeout(60);
            for (size_t k = 0; k < kFilesEach; ++k) {
                // Spreads the clients over the archives: with 5 of them, client 1 fetches indices
                // 1, 3, 0 and 2.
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
    // Joining comes before the counters are read; each request raises exactly one of them, so a
    // full success is 200 * 4 = 800 done.
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(done.load(), kClients * static_cast<int>(kFilesEach));
}

TEST_F(ContentServerLoad, PathsThatLeaveTheRootAre404) {
    // Shows that the server does deliver files, so the 404s below are not just a server that
    // refuses everything.
    ASSERT_EQ(trel_test::rawGet(port, "/" + archives[0]).status, 200);
    const std::string secret = dir.string() + "/secret.txt";
    // `secret` already starts with a slash, so prefixing gives two or three; the %2f form drops
    // that slash and sends it encoded.
    for (const std::string& target :
         {std::string("/../secret.txt"), std::string("/%2e%2e/secret.txt"),
          std::string("/%2E%2E/secret.txt"), std::string("/.%2e/secret.txt"),
          std::string("/%2e%2e%2fsecret.txt"), std::string("/x/../../secret.txt"),
          std::string("/..%5csecret.txt"), "/" + secret, "//" + secret, "/%2f" + secret.substr(1),
          std::string("/linked.txt"), std::string("/relative.txt"), std::string("/up/secret.txt"),
          std::string("/up/site/linked.txt")}) {
        const trel_test::Answer answer = trel_test::rawGet(port, target);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << target;
    }
}

}  // namespace
