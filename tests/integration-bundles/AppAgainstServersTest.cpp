// The app against content servers that fail: autoload bundles of high priority that a server
// cannot deliver (an error status, a body cut short, an archive with another password) never
// hold back the good one after them, and none is asked for twice, also with a cache limit
// smaller than any bundle. Requests are counted in the server's own log.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

#include "tests/integration-bundles/AppRun.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/NginxServer.h"

namespace {

namespace fs = std::filesystem;

// Packs one good archive and one that cannot be unpacked, lists them in a manifest beside bundles
// whose download fails, and runs the headless app once against that site. SetUp builds the
// archives in a temporary directory, the test body writes the manifest and starts nginx or the
// in-process test server, and runAppAgainst plays a script that ends once GOOD has arrived. The
// requests of either server are then reduced to a count per path and compared with exactly one
// each. A separate test at the end gives the command line a bad value and expects the app to
// refuse it.
enum class Server { Nginx, TestServer };

struct Case {
    const char* name;
    Server server;
    const char* maxCacheSize;  // "" keeps the configuration's limit
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AppAgainstServers : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-e2e-bundles-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of `pattern`.
        dir = ::mkdtemp(pattern.data());
        trel_test::writeFile(dir / "good/video.mp4", trel_test::noise(300000, 1));
        trel_test::writeFile(dir / "good/about.txt", std::string(4000, 'g'));
        goodSize = trel_test::packForApp(dir / "good", dir / "site/GOOD.zip");
        // Catches the -1 of a failed pack, and keeps the bundle above the 100000 that the
        // small-cache cases set.
        ASSERT_GT(goodSize, 100000);
        // The same files under another password: the download works, the unpack cannot.
        ASSERT_TRUE(trel_test::packWithAnotherPassword(dir / "good", dir / "site/WRONG.zip"));
    }
    // Runs after a failed or skipped test too; the error_code overload keeps a failed removal from
    // throwing.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The id doubles as the file name, so "E500" is asked for as E500.zip. Every entry claims
    // goodSize, including those whose archive never arrives whole.
    std::string entry(const std::string& id, int priority) const {
        return "<bundle id=\"" + id + "\"><file>" + id +
               ".zip</file><type>video</type><serial>1</serial>"
               "<autoload>true</autoload><priority>" +
               std::to_string(priority) +
               "</priority>"
               "<uncompressedSize>" +
               std::to_string(goodSize) + "</uncompressedSize></bundle>";
    }
    /// The app's first start online: the catalogue, then GOOD, then a few more frames for
    /// anything that would follow.
    trel_test::AppResult runAppAgainst(const std::string& site) {
        trel_test::writeFile(dir / "flow.trel",
                             "wait catalogue\nwait bundle GOOD\nframes 120\nwait 1\nquit\n");
        std::vector<std::string> args{"--headless",
                                      "--script",
                                      (dir / "flow.trel").string(),
                                      "--data",
                                      (dir / "data").string(),
                                      "--seed",
                                      "1",
                                      "--set",
                                      "BundlesSite=" + site};
        // An empty string begins with its terminating zero, so those cases add no second --set.
        if (*GetParam().maxCacheSize)
            args.insert(args.end(),
                        {"--set", std::string("MaxCacheSize=") + GetParam().maxCacheSize});
        return trel_test::runApp(args, dir / "app.out");
    }
    // Compares the video byte for byte, then checks that the failed unpack left neither a bundle
    // directory nor a staging tree.
    void expectGoodUnpacked() {
        EXPECT_EQ(trel_test::readFile(dir / "data/bundles/GOOD/video.mp4"),
                  trel_test::readFile(dir / "good/video.mp4"));
        EXPECT_FALSE(fs::exists(dir / "data/bundles/WRONG"));
        EXPECT_FALSE(fs::exists(dir / "data/bundles.staging"));
    }

    fs::path dir;
    long goodSize = 0;
};

/// Requests per path in nginx's access log ("GET /GOOD.zip?s=1 HTTP/1.1" -> "/GOOD.zip").
std::map<std::string, int> countNginx(const std::string& log) {
    std::map<std::string, int> counts;
    // The search includes the opening quote of the logged request line, so `at + 5` lands on the
    // first character of the path.
    for (size_t at = log.find("\"GET "); at != std::string::npos; at = log.find("\"GET ", at + 1)) {
        const size_t start = at + 5;
        const std::string target = log.substr(start, log.find(' ', start) - start);
        // Without a "?" find gives npos and substr keeps the whole target, as for a plain
        // "/bundles.xml".
        ++counts[target.substr(0, target.find('?'))];
    }
    return counts;
}

// GOOD has the lowest priority, 1 against 7 to 9, so its arrival shows that the failures before it
// did not block the queue.
TEST_P(AppAgainstServers, BrokenAutoloadBundlesAreAskedForOnceAndTheGoodOneAfterThemArrives) {
    // The manifest's config resets the limit to the configuration's "MaxCacheSize".
    const std::string config = "<config><maxCacheSizeMb>0</maxCacheSizeMb></config>";
    std::map<std::string, int> counts;
    trel_test::AppResult app;
    if (GetParam().server == Server::Nginx) {
        if (!trel_test::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
        trel_test::writeFile(dir / "site/bundles.xml", "<bundles>" + config + entry("E500", 9) +
                                                           entry("WRONG", 7) + entry("GOOD", 1) +
                                                           "</bundles>");
        // The exact-match location answers 500 itself; E500.zip is not on disk and would otherwise
        // give a 404.
        trel_test::NginxServer nginx(dir / "site", dir / "nginx",
                                     "location = /E500.zip { return 500; }");
        ASSERT_TRUE(nginx.ok()) << nginx.errorLog();
        app = runAppAgainst(nginx.url());
        counts = countNginx(nginx.accessLog());
    } else {
        trel_test::TestHttpServer server;
        const std::string good = trel_test::readFile(dir / "site/GOOD.zip");
        server.serve("/bundles.xml",
                     {.body = "<bundles>" + config + entry("E500", 9) + entry("CUT", 8) +
                              entry("WRONG", 7) + entry("GOOD", 1) + "</bundles>"});
        server.serve("/E500.zip", {.status = 500, .body = "busy"});
        // The archive holds 300000 bytes of noise that does not compress, so a cut after 20000
        // falls well inside it.
        server.serve("/CUT.zip", {.body = good, .cutAfterBytes = 20000});
        server.serve("/WRONG.zip", {.body = trel_test::readFile(dir / "site/WRONG.zip")});
        server.serve("/GOOD.zip", {.body = good});
        app = runAppAgainst(server.url(""));
        // Drops the query so that the keys have the same form as those from countNginx.
        for (const std::string& r : server.requests()) ++counts[r.substr(0, r.find('?'))];
    }
    ASSERT_EQ(app.exitCode, 0) << app.output;
    expectGoodUnpacked();
    std::map<std::string, int> once{
        {"/bundles.xml", 1}, {"/E500.zip", 1}, {"/WRONG.zip", 1}, {"/GOOD.zip", 1}};
    // Only the test server's manifest lists CUT.
    if (GetParam().server == Server::TestServer) once["/CUT.zip"] = 1;
    // Comparing whole maps also fails on a path nobody expected or one never asked for, not just
    // on a repeat.
    EXPECT_EQ(counts, once);
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, AppAgainstServers,
    ::testing::Values(Case{"Nginx", Server::Nginx, ""},
                      Case{"NginxCacheSmallerThanABundle", Server::Nginx, "100000"},
                      Case{"TestServer", Server::TestServer, ""},
                      Case{"TestServerCacheSmallerThanABundle", Server::TestServer, "100000"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppCommandLine, SetRefusesAValueThatIsNotANumberForANumberEntry) {
    const fs::path out =
        fs::temp_directory_path() / ("trel-e2e-set-" + std::to_string(::getpid()) + ".out");
    const fs::path data =
        fs::temp_directory_path() / ("trel-e2e-set-" + std::to_string(::getpid()));
    // Should the app accept the value and keep running, it is killed after 30 s and its exit code
    // is -1, not 2.
    const trel_test::AppResult app = trel_test::runApp(
        {"--headless", "--data", data.string(), "--set", "MaxCacheSize=banana"}, out, 30);
    // These checks are EXPECT, not ASSERT, so the clean-up below is reached even when one fails.
    EXPECT_EQ(app.exitCode, 2) << app.output;
    EXPECT_NE(app.output.find("MaxCacheSize"), std::string::npos) << app.output;
    EXPECT_NE(app.output.find("whole number"), std::string::npos) << app.output;
    EXPECT_FALSE(fs::exists(data / "bundles.data"));  // it never started
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove_all(data, ignored);
}

}  // namespace
