// The catalogue against a content server that means harm, or is merely broken in the worst
// ways: answers that stall, bodies that never end, archives and manifests that lie about their
// sizes. Whatever it sends, the download ends with its error event, the disk holds no more
// than the bundle claimed (measured in bytes on disk), and the next download still arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/net/HttpClient.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/BundleTestSupport.h"
#include "tools/bundle/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using trel_test::Reply;

/// Bytes of every file below `root`, walked while the app writes and removes files there: a
/// file gone between the listing and its size counts as nothing (file_size answers -1 then).
uint64_t bytesBelow(const fs::path& root) {
    uint64_t total = 0;
    std::error_code walking;
    for (fs::recursive_directory_iterator it(root, walking), end; !walking && it != end;
         it.increment(walking)) {
        std::error_code entry;
        if (!it->is_regular_file(entry)) continue;
        const uintmax_t size = it->file_size(entry);
        if (!entry) total += size;
    }
    return total;
}

class HostileServer : public trel_test::SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        own = trel_test::newBundles(server.url("/site"));
        own->setListener(&listener);
    }
    void TearDown() override {
        engine::HttpClient::getInstance().setLowSpeedLimit(HttpBundleAccess::kStalledBytesPerSecond,
                                                           HttpBundleAccess::kStalledSeconds);
        own.reset();
        SystemTest::TearDown();
    }
    /// A service of its own that talks to the server, with the listener.
    MediaBundles& catalogue() { return *own; }
    /// A bundle of the catalogue, not unpacked, whose archive is site/ID.zip.
    void add(const std::string& id, int32_t size) {
        BundleInfo b;
        b.id = id;
        b.file = id + ".zip";
        b.type = "video";
        b.serial = "1";
        b.uncompressedSize = size;
        catalogue().catalogue().record(id) = b;
    }
    /// A good archive served for `id`; its unpacked size.
    int32_t serveGood(const std::string& id) {
        trel_test::writeFile(dir / ("src-" + id) / "video.mp4", std::string(40000, 'v'));
        std::string size;
        trel_test::pack(dir / ("src-" + id), dir / (id + ".zip"), trel_test::kPassword, &size);
        server.serve("/site/" + id + ".zip", {.body = trel_test::readFile(dir / (id + ".zip"))});
        return std::stoi(size);
    }
    size_t downloadErrorsOf(const std::string& id) {
        size_t n = 0;
        for (const auto& e : platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError"))
            if (e.text.find("(" + id + ")") != std::string::npos) ++n;
        return n;
    }

    trel_test::TestHttpServer server;
    trel_test::RecordingListener listener;
    std::unique_ptr<MediaBundles> own;
};

TEST_F(HostileServer, EveryTransferHasTheLowSpeedLimitAndATimeLimitInSeconds) {
    const engine::HttpClient& client = engine::HttpClient::getInstance();
    EXPECT_EQ(client.getLowSpeedBytesPerSecond(), 1024);
    EXPECT_EQ(client.getLowSpeedSeconds(), 30);
    EXPECT_EQ(client.getTimeout(), 30);  // "MaxDownloadTimeMs" 30000
}

// A stalled transfer ends within the low-speed limit (2 s here, so the test is short) with
// the download error, and the bundle queued behind it arrives.
struct StallCase {
    const char* name;
    Reply reply;
};

class StalledServer : public HostileServer, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledServer, EndsWithTheDownloadErrorAndTheNextBundleArrives) {
    engine::HttpClient::getInstance().setLowSpeedLimit(1024, 2);
    add("STALLED", 1000);
    server.serve("/site/STALLED.zip", GetParam().reply);
    add("NEXT", serveGood("NEXT"));
    catalogue().downloadBundle("STALLED");
    catalogue().downloadBundle("NEXT");
    // Far more than the limit: a transfer that only the time limit (30 s) ended fails here.
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("NEXT"); }, 100000, 25));
    EXPECT_EQ(downloadErrorsOf("STALLED"), 1u);
    EXPECT_FALSE(catalogue().haveBundle("STALLED"));
    EXPECT_TRUE(catalogue().haveBundle("NEXT"));
    EXPECT_FALSE(listener.sawUnpacked("STALLED"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledServer,
    ::testing::Values(
        // A 10 GB Content-Length, 1 KB of body, then silence.
        StallCase{"TenGigabytesClaimedOneKilobyteSent",
                  {.body = std::string(1024, 'z'), .claimedLength = 10'000'000'000ull}},
        // One byte a second, for ever.
        StallCase{"OneByteASecond",
                  {.body = std::string(600, 't'), .chunkDelaySeconds = 1.0, .chunkSize = 1}}),
    [](const auto& param) { return std::string(param.param.name); });

// An answer larger than its bundle: the download stops with the download error, the disk
// never holds more than the bound at any moment (sampled every frame while it runs), nothing
// of it stays, and the next bundle still arrives.
struct OversizeCase {
    const char* name;
    const char* manifestSize;  // the manifest's uncompressedSize text
    Reply reply;
    uint64_t bound;  // bytes the data folder may hold for it, at most
};

class OversizedAnswer : public HostileServer, public ::testing::WithParamInterface<OversizeCase> {
protected:
    /// Bytes of every file below the writable directory.
    uint64_t bytesOnDisk() const { return bytesBelow(writable); }
};

TEST_P(OversizedAnswer, StopsWithTheDownloadErrorAndTheDiskHoldsNoMoreThanTheBound) {
    const OversizeCase& c = GetParam();
    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        std::string("<bundles><bundle id=\"BIG\"><file>BIG.zip</file><type>video</type>"
                    "<serial>1</serial><uncompressedSize>") +
        c.manifestSize + "</uncompressedSize></bundle></bundles>"));
    EXPECT_GE(catalogue().catalogue().at("BIG").uncompressedSize, 0);
    server.serve("/site/BIG.zip", c.reply);
    add("NEXT", serveGood("NEXT"));
    const uint64_t before = bytesOnDisk();
    catalogue().downloadBundle("BIG");
    catalogue().downloadBundle("NEXT");
    uint64_t most = 0;
    ASSERT_TRUE(trel_test::stepUntil(
        [&] {
            most = std::max(most, bytesOnDisk() - std::min(before, bytesOnDisk()));
            return listener.sawUnpacked("NEXT");
        },
        100000, 60));
    std::cout << c.name << ": at most " << most << " bytes on disk (bound " << c.bound << ")\n";
    EXPECT_LE(most, c.bound);
    ASSERT_EQ(downloadErrorsOf("BIG"), 1u);
    const auto errors = platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError");
    EXPECT_NE(errors.front().text.find("larger than its bundle"), std::string::npos)
        << errors.front().text;
    EXPECT_TRUE(platform->eventsOf("quality", "MediaBundles:unzipError").empty());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("BIG")));
    EXPECT_FALSE(catalogue().haveBundle("BIG"));
    EXPECT_TRUE(catalogue().haveBundle("NEXT"));
}

// The test configuration's "MaxCacheSize" is 5 000 000 bytes; NEXT's files are 40 000.
INSTANTIATE_TEST_SUITE_P(Cases, OversizedAnswer,
                         ::testing::Values(
                             // A chunked 200 that never ends (up to 2 GB here).
                             OversizeCase{"EndlessChunkedBody",
                                          "40000",
                                          {.endlessBytes = 2'000'000'000ull},
                                          40000 + 10000 + (1u << 20) + 200000},
                             // Announced, and refused before the first byte.
                             OversizeCase{"TenGigabytesAnnounced",
                                          "40000",
                                          {.body = std::string(1 << 20, 'a'),
                                           .claimedLength = 10'000'000'000ull},
                                          200000},
                             // A negative size reads 0: the cache limit bounds it.
                             OversizeCase{"NegativeSizeEndlessBody",
                                          "-2147483648",
                                          {.endlessBytes = 2'000'000'000ull},
                                          5'000'000 + (1u << 20) + 200000}),
                         [](const auto& param) { return std::string(param.param.name); });

// Archives that lie about their sizes, unpacked as a download is (unzipBundle): the
// unpacking stops with its event, the bytes on disk never pass the bound (sampled on a thread
// of the test while it runs), and nothing of it stays.
struct ArchiveCase {
    const char* name;
    int32_t claimed;                                      // the bundle's uncompressedSize
    std::vector<std::pair<std::string, size_t>> entries;  // name, bytes of zeros
    uint32_t statedSize;  // what the directory says of every entry (0: the truth)
    uint64_t bound;       // bytes on disk, at most
    const char* message;  // part of the event's text
};

class LyingArchive : public trel_test::SystemTest,
                     public ::testing::WithParamInterface<ArchiveCase> {
protected:
    /// Our writer's archive of `entries`, each entry's stated size then overwritten in the
    /// local header and the central directory when `stated` is not 0 (a zip bomb's lie).
    fs::path archiveOf(const ArchiveCase& c) {
        const fs::path path = dir / "bomb.zip";
        ZipWriter zip(path.string(), trel_test::kPassword);
        for (const auto& [name, size] : c.entries)
            zip.add(name, std::vector<uint8_t>(size, 0), ZipWriter::Method::Deflate);
        EXPECT_TRUE(zip.finish()) << zip.error();
        if (c.statedSize == 0) return path;
        std::string bytes = trel_test::readFile(path);
        const auto put32 = [&bytes](size_t at, uint32_t v) {
            for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(v >> (8 * b));
        };
        for (size_t at = 0; at + 46 <= bytes.size(); ++at) {
            if (bytes.compare(at, 4, "PK\x03\x04") == 0) put32(at + 22, c.statedSize);
            if (bytes.compare(at, 4, "PK\x01\x02") == 0) put32(at + 24, c.statedSize);
        }
        trel_test::writeFile(path, bytes);
        return path;
    }
};

TEST_P(LyingArchive, StopsWithTheUnzipErrorAndTheDiskHoldsNoMoreThanTheBound) {
    const ArchiveCase& c = GetParam();
    const fs::path archive = archiveOf(c);
    BundleInfo b;
    b.id = "BOMB";
    b.file = "BOMB.zip";
    b.uncompressedSize = c.claimed;
    b.downloadRequested = true;
    catalogue().catalogue().record("BOMB") = b;
    const uint64_t before = bytesBelow(writable);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            const uint64_t now = bytesBelow(writable);
            most = std::max<uint64_t>(most, now - std::min(now, before));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    catalogue().unzipBundle("BOMB", archive.string());
    done = true;
    sampler.join();
    std::cout << c.name << ": at most " << most << " bytes written (bound " << c.bound << ")\n";
    EXPECT_LE(most, c.bound);
    EXPECT_FALSE(catalogue().catalogue().at("BOMB").unpacked);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("BOMB")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("BOMB")));
    const auto errors = platform->eventsOf("quality", "MediaBundles:unzipError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(c.message), std::string::npos) << errors[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LyingArchive,
    ::testing::Values(
        // 64 MB of zeros (64 KB deflated) whose directory says 1000 bytes.
        ArchiveCase{"BombWhoseDirectoryLies",
                    1000,
                    {{"video.mp4", 64u << 20}},
                    1000,
                    64u << 10,
                    "is larger than its archive says"},
        // Honest entries, but far more than the bundle claims: refused before writing.
        ArchiveCase{"MoreThanTheBundleClaims",
                    1000,
                    {{"a.bin", 8u << 20}, {"b.bin", 8u << 20}},
                    0,
                    4096,  // the index file, written after
                    "more than its bundle's"}),
    [](const auto& param) { return std::string(param.param.name); });

// What `trel-bundle pack` makes of an empty folder: an archive without entries, which
// unpacks to an empty bundle folder.
TEST_F(HostileServer, EmptyArchiveUnpacksToAnEmptyFolder) {
    fs::create_directories(dir / "empty");
    std::string size;
    trel_test::pack(dir / "empty", dir / "EMPTY.zip", trel_test::kPassword, &size);
    EXPECT_EQ(size, "0");
    add("EMPTY", 0);
    catalogue().catalogue().at("EMPTY").downloadRequested = true;
    catalogue().unzipBundle("EMPTY", (dir / "EMPTY.zip").string());
    for (const auto& e : platform->eventsOf("quality", "MediaBundles:unzipError"))
        ADD_FAILURE() << e.text;
    EXPECT_TRUE(catalogue().catalogue().at("EMPTY").unpacked);
    EXPECT_TRUE(fs::is_directory(trel_test::bundlePaths().bundlePath("EMPTY")));
    EXPECT_TRUE(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("EMPTY")).empty());
}

}  // namespace
