// Downloads from a real static server: nginx, started by the test on a free port of
// 127.0.0.1 (skipped where nginx is not installed).
#include <gtest/gtest.h>

#include <memory>

#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/net/HttpClient.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"
#include "tests/unit/bundles/NginxServer.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

// Adds a running nginx and a service pointed at it to the system fixture. The catalogue() declared
// here hides the inherited one, so the tests below work on the service that talks to nginx.
class NginxDownloadTest : public SystemTest {
protected:
    void SetUp() override {
        // The skip comes before the base SetUp, so dir is still empty then; TearDown relies on
        // that.
        if (!trel_test::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
        SystemTest::SetUp();
        site = dir / "site";
        fs::create_directories(site);
        nginx = std::make_unique<trel_test::NginxServer>(site, dir / "nginx");
        ASSERT_TRUE(nginx->ok()) << nginx->errorLog();

        // The server picks its port when it is constructed, so the service can be made only
        // afterwards.
        useSite(nginx->url());
    }
    void TearDown() override {
        // Server and service go before the base class cleans up, because nginx keeps its files
        // below dir.
        nginx.reset();
        own.reset();
        // GoogleTest runs TearDown after a skipped SetUp too; an empty dir means that the base
        // SetUp never ran and has nothing to undo.
        if (!dir.empty()) SystemTest::TearDown();
    }

    fs::path site;
    std::unique_ptr<trel_test::NginxServer> nginx;
    /// A service of its own that talks to `address`, with the listener.
    void useSite(const std::string& address) {
        // Assigning destroys the previous service, so a test may call this again to move to
        // another server.
        own = trel_test::newBundles(address);
        own->setListener(&listener);
    }
    MediaBundles& catalogue() { return *own; }

    // Declared before the service that is given its address, so it is destroyed after it.
    trel_test::RecordingListener listener;
    std::unique_ptr<MediaBundles> own;
};

TEST_F(NginxDownloadTest, ManifestAndArchiveComeFromNginxAndAreUnpacked) {
    std::string video(300000, '\0');
    // A varying binary pattern, so that lost, repeated or shifted blocks make the comparison at
    // the end fail.
    for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 40503u) >> 7);
    trel_test::writeFile(dir / "src/video.mp4", video);
    trel_test::writeFile(dir / "src/games/tuba.xml", std::string(2000, 't'));
    std::string size;
    // pack also reports the size as text, which goes into the manifest as uncompressedSize.
    trel_test::pack(dir / "src", site / "story.zip", trel_test::kPassword, &size);
    trel_test::writeFile(site / "bundles.xml",
                         "<bundles><bundle id=\"STORY\"><file>story.zip</file><type>video</type><serial>4</serial>"
                         "<uncompressedSize>" + size + "</uncompressedSize></bundle></bundles>");

    // The manifest has to arrive first, since the bundle is downloaded from the entry it creates.
    catalogue().serverAccess().getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] { return catalogue().catalogue().count("STORY") == 1; }));
    catalogue().downloadBundle("STORY");
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("STORY"); }));

    std::vector<float> progress;
    for (const auto& n : listener.notices)
        if (n.kind == "progress") progress.push_back(n.progress);
    // At least one notice before the final one, so progress is reported on the way and not just at
    // the end.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(catalogue().haveBundle("STORY"));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("STORY") + "/video.mp4"),
              video);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("STORY")));
    const std::string log = nginx->accessLog();
    // The serial is sent as the query s=4. The space after it ends the address in the log, so s=42
    // would not match.
    EXPECT_NE(log.find("GET /story.zip?s=4 "), std::string::npos) << log;
}

TEST_F(NginxDownloadTest, NotFoundDiscardsNginxsErrorPage) {
    BundleInfo b;
    b.id = "GONE";
    b.file = "gone.zip";
    // The entry is recorded directly and the site has no such file, so nginx answers 404 with a
    // page of its own.
    catalogue().catalogue().record("GONE") = b;
    catalogue().downloadBundle("GONE");
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    // rfind with position 0 tests for a prefix: bundle id, then HTTP status; the rest of the text
    // is left open.
    EXPECT_EQ(platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError")[0].text.rfind("(GONE) [404] ", 0), 0u);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("GONE")));
    EXPECT_FALSE(listener.sawUnpacked("GONE"));
}

TEST_F(NginxDownloadTest, RetryOfADownloadCutByTheTimeLimitGetsTheRestFromNginx) {
    // nginx sends this archive slowly, so a one-second limit cuts its first download.
    trel_test::NginxServer slow(site, dir / "nginx-slow",
                                "location = /slow.zip { limit_rate 150k; }");
    ASSERT_TRUE(slow.ok()) << slow.errorLog();
    useSite(slow.url());
    std::string video(400000, '\0');
    uint32_t x = 12345;
    // Pseudo-random bytes hardly compress, so the archive stays near 400000 bytes. At 150 KB a
    // second that takes over two seconds, well past the one-second limit.
    for (char& c : video) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    trel_test::writeFile(dir / "src/video.mp4", video);
    std::string size;
    trel_test::pack(dir / "src", site / "slow.zip", trel_test::kPassword, &size);
    BundleInfo b;
    b.id = "SLOW";
    b.file = "slow.zip";
    b.serial = "1";
    b.uncompressedSize = std::stoi(size);
    catalogue().catalogue().record("SLOW") = b;

    engine::HttpClient::getInstance().setTimeout(1);
    catalogue().downloadBundle("SLOW");
    ASSERT_TRUE(trel_test::stepUntil([&] {
        return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty();
    }));
    // The part received so far stays in the temporary archive, and the retry continues from it.
    const size_t kept =
        trel_test::readFile(trel_test::bundlePaths().temporaryArchivePath("SLOW")).size();
    // The kept part must be neither empty nor complete, or the retry would not show a continued
    // download.
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, fs::file_size(site / "slow.zip"));

    // The server still sends slowly, so the remainder needs a longer limit.
    engine::HttpClient::getInstance().setTimeout(30);
    ASSERT_TRUE(catalogue().retryDownload("SLOW"));
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("SLOW"); }));
    EXPECT_TRUE(catalogue().haveBundle("SLOW"));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("SLOW") + "/video.mp4"),
              video);
    const std::string log = slow.accessLog();
    // The first request got the whole file (200), the retry a range of it (206 Partial Content).
    // Both carry the same serial, so they ask for the same version.
    EXPECT_NE(log.find("\"GET /slow.zip?s=1 HTTP/1.1\" 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /slow.zip?s=1 HTTP/1.1\" 206 "), std::string::npos) << log;
}

}  // namespace
