#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Classes/bundles/BundleCompletion.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

class StartupWorkerTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        trel_test::writeFile(dir / "local/video.mp4", std::string(20000, 'L'));
        trel_test::writeFile(dir / "local/sub/cfg.xml", "<config/>");
        trel_test::pack(dir / "local", assets / "bundles/local.zip");
        writeAssetManifest("");
    }
    void writeAssetManifest(const std::string& extra) {
        trel_test::writeFile(assets / "bundles/bundles.xml",
                             "<bundles><config><maxCacheSizeMb>2</maxCacheSizeMb></config>"
                             "<bundle id=\"LOCAL\"><file>local.zip</file><type>park</type><local>true</local>"
                             "<uncompressedSize>20009</uncompressedSize></bundle>"
                             "<bundle id=\"REMOTE\"><file>remote.zip</file><type>video</type></bundle>" +
                                 extra + "</bundles>");
    }
    /// Starts the worker of `c` and polls finishedStart as the splash does.
    static void startAndWait(MediaBundles& c) {
        c.start();
        ASSERT_TRUE(trel_test::stepUntil([&] { return c.finishedStart(); }));
    }
    /// A catalogue that talks to `server`.
    struct Linked {
        explicit Linked(const trel_test::TestHttpServer& server)
            : owned(trel_test::newBundles(server.url(""))), catalogue(*owned) {}
        const std::unique_ptr<MediaBundles> owned;
        MediaBundles& catalogue;
    };
};

TEST_F(StartupWorkerTest, FirstStartOfflineUnpacksTheLocalBundlesAndRequestsNothing) {
    trel_test::TestHttpServer server;
    Linked first(server);
    startAndWait(first.catalogue);
    MediaBundles& c = first.catalogue;
    EXPECT_TRUE(c.catalogue().at("LOCAL").unpacked);
    EXPECT_FALSE(c.catalogue().at("REMOTE").unpacked);
    EXPECT_EQ(c.catalogue().cacheLimit(), 2 << 20);
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("LOCAL") + "/sub/cfg.xml"));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("LOCAL")));
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundleInfoFile()));
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:TrashAllCache").size(), 1u);
    EXPECT_TRUE(platform->eventsOf("design", "MediaBundles:Unpack:LOCAL").empty());  // no unpack event
    EXPECT_TRUE(c.finishedStart());
    trel_test::stepUntil([] { return false; }, 20);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(StartupWorkerTest, FirstStartOnlineRequestsTheManifestOnce) {
    trel_test::TestHttpServer server;
    server.serve("/bundles.xml", {.body = "<bundles><bundle id=\"LOCAL\"><file>local.zip</file><local>true</local>"
                                          "</bundle><bundle id=\"NET\"><file>net.zip</file></bundle></bundles>"});
    platform->connected = true;
    Linked first(server);
    startAndWait(first.catalogue);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(first.catalogue.finishedStart());
    ASSERT_TRUE(
        trel_test::stepUntil([&] { return first.catalogue.catalogue().count("NET") == 1; }));
    EXPECT_EQ(first.catalogue.catalogue().count("REMOTE"), 0u);  // dropped by the network manifest
    EXPECT_TRUE(first.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(StartupWorkerTest, SecondStartReadsTheIndexAndOnlyTheShippedBundlesOfTheAssetManifest) {
    trel_test::TestHttpServer server;
    {
        Linked first(server);
        startAndWait(first.catalogue);
    }
    writeAssetManifest("<bundle id=\"ADDED\"><file>local.zip</file><local>true</local></bundle>");
    platform->clearEvents();

    Linked second(server);
    startAndWait(second.catalogue);
    MediaBundles& c = second.catalogue;
    // A bundle a newer version ships is there at once, from the assets.
    ASSERT_EQ(c.catalogue().count("ADDED"), 1u);
    EXPECT_TRUE(c.catalogue().at("ADDED").unpacked);
    ASSERT_EQ(c.catalogue().count("LOCAL"), 1u);
    EXPECT_TRUE(c.catalogue().at("LOCAL").unpacked);
    EXPECT_TRUE(platform->eventsOf("design", "MediaBundles:TrashAllCache").empty());
    EXPECT_EQ(c.catalogue().cacheLimit(), 2 << 20);  // from the index file
}

/// The index a first start leaves when it is ended after the manifest was merged and before
/// LOCAL was unpacked: LOCAL listed, not unpacked, a stale copy and a staging directory.
void writeInterruptedFirstStart(const std::string& localSerial) {
    const std::unique_ptr<MediaBundles> cOwned = trel_test::newBundles();
    MediaBundles& c = *cOwned;
    BundleInfo local;
    local.id = "LOCAL";
    local.file = "local.zip";
    local.type = "park";
    local.local = true;
    local.serial = localSerial;
    local.uncompressedSize = 20009;
    c.catalogue().record("LOCAL") = local;
    c.saveBundleInfo();
    trel_test::writeFile(trel_test::bundlePaths().temporaryArchivePath("LOCAL"), "half an archive");
    trel_test::writeFile(trel_test::bundlePaths().stagingPath("LOCAL") + "/video.mp4",
                         "half a video");
}

TEST_F(StartupWorkerTest, InterruptedFirstStartIsCompletedFromTheAssetsOnTheNextStart) {
    writeInterruptedFirstStart("");  // the shipped serial
    trel_test::TestHttpServer server;
    Linked next(server);
    startAndWait(next.catalogue);
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("LOCAL")),
              (std::vector<std::string>{"sub/cfg.xml", "video.mp4"}));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("LOCAL")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("LOCAL")));
    EXPECT_EQ(next.catalogue.catalogue().count("REMOTE"), 0u);  // the asset manifest is not merged
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_TRUE(reloaded.catalogue().at("LOCAL").unpacked);
}

// A shipped bundle is never lost: when the server's newer copy is not on the device (its
// download failed, or never ran), the shipped one comes back, with its own serial, so the
// newer one is still fetched when the server is reached.
TEST_F(StartupWorkerTest, LocalBundleTheServerUpdatedComesBackFromTheAssetsWithTheShippedSerial) {
    writeInterruptedFirstStart("2");  // the server's newer serial; the shipped copy has none
    trel_test::TestHttpServer server;
    Linked next(server);
    startAndWait(next.catalogue);
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_EQ(next.catalogue.catalogue().at("LOCAL").serial, "");
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
    EXPECT_FALSE(fs::exists(
        trel_test::bundlePaths().temporaryArchivePath("LOCAL")));  // stale copies still go
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("LOCAL")));
}

TEST_F(StartupWorkerTest, BundlesWhoseDirectoryWentMissingAreNoLongerUnpacked) {
    trel_test::TestHttpServer server;
    {
        Linked first(server);
        startAndWait(first.catalogue);
        BundleInfo& remote = first.catalogue.catalogue().at("REMOTE");
        remote.unpacked = true;
        remote.autoload = true;
        first.catalogue.saveBundleInfo();
    }
    // Removed behind the app's back (a cleaner, a user with a file manager).
    fs::remove_all(trel_test::bundlePaths().bundlePath("LOCAL"));
    fs::remove_all(trel_test::bundlePaths().bundlePath("REMOTE"));
    server.serve("/bundles.xml",
                 {.body = "<bundles><bundle id=\"LOCAL\"><file>local.zip</file><local>true</local>"
                          "</bundle><bundle id=\"REMOTE\"><file>remote.zip</file>"
                          "<autoload>true</autoload></bundle></bundles>"});
    server.serve("/remote.zip", {.status = 500, .body = "busy"});
    platform->connected = true;
    Linked next(server);
    startAndWait(next.catalogue);
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);  // unpacked again from the assets
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
    EXPECT_FALSE(next.catalogue.catalogue().at("REMOTE").unpacked);
    // ... and the autoload one is requested again once the network manifest is in.
    ASSERT_TRUE(trel_test::stepUntil([&] {
        const auto r = server.requests();
        return std::find(r.begin(), r.end(), "/remote.zip?s=") != r.end();
    }));
}

TEST_F(StartupWorkerTest, StaleCopiesAndStagingDirectoriesAreRemovedAtStart) {
    trel_test::TestHttpServer server;
    {
        Linked first(server);
        startAndWait(first.catalogue);
    }
    trel_test::writeFile(trel_test::bundlePaths().temporaryArchivePath("REMOTE"),
                         "a download the app never finished");
    trel_test::writeFile(trel_test::bundlePaths().stagingPath("REMOTE") + "/video.mp4", "half");
    trel_test::writeFile(trel_test::bundlePaths().retiredPath("REMOTE") + "/video.mp4", "old");
    trel_test::writeFile(writable / "settings", "kept");
    Linked next(server);
    startAndWait(next.catalogue);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("REMOTE")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("REMOTE")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().retiredRoot()));
    EXPECT_EQ(trel_test::readFile(writable / "settings"), "kept");
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);
}

TEST_F(StartupWorkerTest, DamagedIndexStartsAfreshFromTheAssets) {
    trel_test::writeFile(trel_test::bundlePaths().bundleInfoFile(),
                         std::string("\x12\0\0\0\0\0\0\0\xff\xff\xff\x0f", 12) + "junk");
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("STALE") + "/video.mp4", "old");
    ASSERT_TRUE(BundleCompletion::write(trel_test::bundlePaths().completionPath("STALE"),
                                        trel_test::bundlePaths().bundlePath("STALE")));
    trel_test::TestHttpServer server;
    Linked first(server);
    startAndWait(first.catalogue);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("STALE")));
    EXPECT_TRUE(first.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:TrashAllCache").size(), 1u);
}

TEST_F(StartupWorkerTest, MissingAssetManifestStartsEmpty) {
    fs::remove(assets / "bundles/bundles.xml");
    trel_test::TestHttpServer server;
    Linked first(server);
    startAndWait(first.catalogue);
    EXPECT_TRUE(first.catalogue.catalogue().empty());
}

TEST_F(StartupWorkerTest, LocalArchiveThatCannotBeCopiedLeavesTheBundleNotUnpacked) {
    fs::create_directories(
        trel_test::bundlePaths().temporaryArchivePath("LOCAL"));  // a directory in the way
    trel_test::TestHttpServer server;
    Linked first(server);
    startAndWait(first.catalogue);
    EXPECT_FALSE(first.catalogue.catalogue().at("LOCAL").unpacked);
    const auto errors = platform->eventsOf("quality", "MediaBundles:localUnpack");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "error writing to temp file for local unpack in " +
                                  trel_test::bundlePaths().temporaryArchivePath("LOCAL"));
}

TEST_F(StartupWorkerTest, DestroyingTheCatalogueWhileItUnpacksStopsAndJoinsTheWorker) {
    trel_test::pack(dir / "local", assets / "bundles/later.zip");
    writeAssetManifest("<bundle id=\"ZLATER\"><file>later.zip</file><local>true</local></bundle>");
    trel_test::TestHttpServer server;
    auto linked = std::make_unique<Linked>(server);
    MediaBundles* catalogue = &linked->catalogue;

    // The worker is held in the middle of copying LOCAL's archive out of the assets until the
    // destruction has asked it to stop.
    std::atomic<bool> copying{false};
    std::atomic<bool> stopSeen{false};
    platform->onAssetPiece = [&] {
        if (copying.exchange(true)) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!catalogue->stopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopSeen = catalogue->stopRequested();
    };
    catalogue->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!copying && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(copying);
    linked.reset();  // asks the worker to stop and joins it
    platform->onAssetPiece = nullptr;
    EXPECT_TRUE(stopSeen);

    // The worker stopped: nothing is marked unpacked, LOCAL's copy is gone and ZLATER was
    // never begun.
    if (const auto bytes = BundleIndexFile::read(trel_test::bundlePaths().bundleInfoFile())) {
        BundleIndexFile::Contents contents;
        ASSERT_EQ(BundleIndexFile::decode(*bytes, contents), BundleIndexFile::Status::Ok);
        for (const auto& record : contents.records)
            EXPECT_FALSE(record.info.unpacked) << record.info.id;
    }
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("LOCAL")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("ZLATER")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("ZLATER")));
}

// What the next start finds after the first one, and what it makes of it: a shipped bundle
// is whole again from the assets, whatever happened to it; the cache root is a folder again.
struct RepairCase {
    const char* name;
    std::function<void()> harm;  // done to the data folder between the two starts
    std::function<void(MediaBundles&)> check;
};

class StartUpRepair : public StartupWorkerTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(StartUpRepair, ShippedBundleIsWholeAgainAfterTheNextStart) {
    trel_test::TestHttpServer server;
    {
        Linked first(server);
        startAndWait(first.catalogue);
        ASSERT_TRUE(first.catalogue.catalogue().at("LOCAL").unpacked);
    }
    GetParam().harm();
    platform->clearEvents();
    Linked next(server);
    startAndWait(next.catalogue);
    ASSERT_EQ(next.catalogue.catalogue().count("LOCAL"), 1u);
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("LOCAL")),
              (std::vector<std::string>{"sub/cfg.xml", "video.mp4"}));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
    if (GetParam().check) GetParam().check(next.catalogue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpRepair,
    ::testing::Values(
        // Thinned behind the app's back (the files another copy's clean-up took, say): the
        // folder is there, the index says unpacked, the mark shows what is missing.
        RepairCase{
            "ThinnedFolder",
            [] { fs::remove(trel_test::bundlePaths().bundlePath("LOCAL") + "/sub/cfg.xml"); },
            {}},
        RepairCase{"FileCutShort",
                   [] {
                       trel_test::writeFile(
                           trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4", "cut");
                   },
                   {}},
        RepairCase{"MarkMissing",
                   [] { fs::remove(trel_test::bundlePaths().completionPath("LOCAL")); },
                   {}},
        RepairCase{
            "FolderGone", [] { fs::remove_all(trel_test::bundlePaths().bundlePath("LOCAL")); }, {}},
        // A network manifest that left the shipped bundle out dropped its record (as an
        // earlier version did): it is known and unpacked again.
        RepairCase{"RecordDropped",
                   [] {
                       const std::unique_ptr<MediaBundles> c = trel_test::newBundles();
                       ASSERT_TRUE(c->loadBundleInfo());
                       c->catalogue().erase("LOCAL");
                       c->saveBundleInfo();
                       fs::remove_all(trel_test::bundlePaths().bundlePath("LOCAL"));
                   },
                   {}},
        // A file where the cache root belongs: moved aside (not deleted), the cache made again.
        RepairCase{"CacheRootIsAFile",
                   [] {
                       fs::remove_all(trel_test::bundlePaths().cacheRoot());
                       trel_test::writeFile(trel_test::bundlePaths().cacheRoot(), "a file");
                   },
                   [](MediaBundles&) {
                       EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().cacheRoot() +
                                                     ".not-a-folder"),
                                 "a file");
                   }}),
    [](const auto& param) { return std::string(param.param.name); });

// A network manifest that lists none of the shipped bundles drops the others, and keeps them.
TEST_F(StartupWorkerTest, ManifestWithoutTheShippedBundlesKeepsThem) {
    trel_test::TestHttpServer server;
    server.serve("/bundles.xml", {.body = "<bundles/>"});
    platform->connected = true;
    {
        Linked first(server);
        startAndWait(first.catalogue);
        ASSERT_TRUE(
            trel_test::stepUntil([&] { return first.catalogue.catalogue().count("REMOTE") == 0; }));
        ASSERT_EQ(first.catalogue.catalogue().count("LOCAL"), 1u);
        EXPECT_TRUE(first.catalogue.catalogue().at("LOCAL").unpacked);
    }
    platform->connected = false;
    Linked next(server);
    startAndWait(next.catalogue);
    ASSERT_EQ(next.catalogue.catalogue().count("LOCAL"), 1u);
    EXPECT_TRUE(next.catalogue.catalogue().at("LOCAL").unpacked);
    EXPECT_TRUE(next.catalogue.haveBundle("LOCAL"));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("LOCAL") + "/video.mp4"),
              std::string(20000, 'L'));
}

// The temporary archives of known bundles are the app's own; another "*.tmp" is not.
TEST_F(StartupWorkerTest, OnlyTheTemporaryArchivesOfKnownBundlesAreRemoved) {
    trel_test::writeFile(writable / "report.tmp", "a user's report");
    trel_test::writeFile(trel_test::bundlePaths().temporaryArchivePath("REMOTE"),
                         "half an archive");
    trel_test::TestHttpServer server;
    Linked first(server);
    startAndWait(first.catalogue);
    EXPECT_EQ(trel_test::readFile(writable / "report.tmp"), "a user's report");
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("REMOTE")));
}

}  // namespace
