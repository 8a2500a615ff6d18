// With the publisher's key configured, only what the publisher signed reaches the device: a
// server manifest must carry a signature of that key and a version no lower than the last one
// taken, and an archive must have the SHA-256 and size its manifest entry names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "Classes/bundles/ArchiveDigest.h"
#include "Classes/bundles/ContentSignature.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
using SignedContent = SystemTest;
namespace fs = std::filesystem;

// The pair is made once per process, so text signed anywhere in a run verifies against the public
// key handed to each service. A failed generation throws from value() instead of leaving an empty
// key.
const content_signature::KeyPair& publisherKey() {
    static const content_signature::KeyPair key = content_signature::generateKeyPair().value();
    return key;
}
const content_signature::KeyPair& otherKey() {
    static const content_signature::KeyPair key = content_signature::generateKeyPair().value();
    return key;
}

// The id NEW plus the version marks which manifest was taken last: version 200 lists NEW200 and no
// NEW100. Two cases in kManifests search this text for the serial tag and the version attribute,
// so a change of spelling or spacing here has to be made there too.
std::string manifestBody(uint64_t version, const std::string& serial) {
    return "<?xml version=\"1.0\"?>\n<bundles version=\"" + std::to_string(version) +
           "\">\n<bundle id=\"A\"><file>A.zip</file><type>video</type><serial>" + serial +
           "</serial></bundle>\n<bundle id=\"NEW" + std::to_string(version) +
           "\"><file>n.zip</file><type>clip</type></bundle>\n</bundles>\n";
}

std::string signedWith(const content_signature::KeyPair& key, const std::string& body) {
    std::string error;
    return content_signature::sign(key.privatePem, body, error).value();
}

// What the device holds: the index file, the version file and every file of the cache.
struct DeviceState {
    std::string index, version;
    std::vector<std::string> cache;
    std::map<std::string, std::string> contents;
    // Compares the file contents as well as the paths, so a cached file rewritten under the same
    // name also counts as a change.
    bool operator==(const DeviceState&) const = default;
};
DeviceState deviceState() {
    const BundlePaths paths = trel_test::bundlePaths();
    DeviceState state{trel_test::readFile(paths.bundleInfoFile()),
                      trel_test::readFile(paths.manifestVersionFile()),
                      trel_test::filesBelow(paths.cacheRoot()),
                      {}};
    // The listed paths are relative to the cache root, hence the join before reading.
    for (const std::string& f : state.cache)
        state.contents[f] = trel_test::readFile(fs::path(paths.cacheRoot()) / f);
    return state;
}

struct ManifestCase {
    const char* name;
    // A function and not a string, so that keys are generated and texts signed when a case runs,
    // not while the table is set up.
    std::string (*text)();  // what the server sends
    const char* refusal;    // "" = taken
};
// GoogleTest prints a parameter through this operator; without it, it would fall back to dumping
// the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ManifestCase& c) {
    return out << c.name;
}

// Versions taken before each case: 100, then 200 (serial 2 of A, unpacked on the device).
const std::string& oldManifest() {
    // Kept for the whole process, so ReplayedOldManifest sends the very bytes that SetUp had
    // accepted, with a signature that still verifies.
    static const std::string text = signedWith(publisherKey(), manifestBody(100, "1"));
    return text;
}

// Each refused case breaks one thing, so the expected text points to a single check. LowerVersion
// uses 150, which is above the first version taken (100) and below the second (200): a comparison
// with anything but the latest accepted version would let it through.
const ManifestCase kManifests[] = {
    {"ValidSignature", [] { return signedWith(publisherKey(), manifestBody(300, "3")); }, ""},
    {"OneByteOfTheBodyChanged",
     [] {
         std::string text = signedWith(publisherKey(), manifestBody(300, "3"));
         // find gives the position of the opening bracket and "<serial>" is 8 characters long, so
         // +8 is the digit itself. Serial 3 becomes 4 after signing, leaving the XML well formed
         // and the length the same.
         text[text.find("<serial>3") + 8] = '4';
         return text;
     },
     "the manifest's signature does not verify"},
    {"SignedByAnotherKey", [] { return signedWith(otherKey(), manifestBody(300, "3")); },
     "the manifest's signature does not verify"},
    {"NoSignature", [] { return manifestBody(300, "3"); }, "the manifest is not signed"},
    {"LowerVersion", [] { return signedWith(publisherKey(), manifestBody(150, "3")); },
     "version 150 is older than the accepted 200"},
    {"ReplayedOldManifest", [] { return oldManifest(); },
     "version 100 is older than the accepted 200"},
    {"SignedWithoutAVersion",
     [] {
         std::string body = manifestBody(300, "3");
         // The 14 characters are the leading space, the word version, the equals sign, two quotes
         // and 300. The XML declaration also has a version attribute, but with 1.0, so the search
         // passes over it. The cut comes before signing, so the signature is good and only the
         // missing version can be refused.
         body.erase(body.find(" version=\"300\""), 14);
         return signedWith(publisherKey(), body);
     },
     "the signed manifest has no version"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of SystemTest.
class SignedManifest : public SystemTest, public ::testing::WithParamInterface<ManifestCase> {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        service = trel_test::newBundles(server.url(""), publisherKey().publicKey);
        trel_test::response(*service).parseManifest(oldManifest().c_str());
        trel_test::response(*service).parseManifest(
            signedWith(publisherKey(), manifestBody(200, "2")).c_str());
        // NEW200 present and NEW100 gone proves that both manifests were taken in order; otherwise
        // the "accepted 200" in the expected texts would have no ground.
        ASSERT_EQ(service->catalogue().count("NEW200"), 1u);
        ASSERT_EQ(service->catalogue().count("NEW100"), 0u);
        // A is on the device, unpacked.
        trel_test::writeFile(trel_test::bundlePaths().bundlePath("A") + "/video.mp4", "A2");
        // The flag is set by hand, without a download, and has to be saved: the service the test
        // uses is a new object that learns of it through loadBundleInfo.
        service->catalogue().at("A").unpacked = true;
        service->saveBundleInfo();
        // Makes sure the setup itself was not refused, so a refusal counted later belongs to the
        // case under test.
        ASSERT_EQ(platform->eventsOf("quality", "MediaBundles:manifestRefused").size(), 0u);
        // The next run: what it knows is on the device.
        service = trel_test::newBundles(server.url(""), publisherKey().publicKey);
        ASSERT_TRUE(service->loadBundleInfo());
    }
    void TearDown() override {
        // Without this the service would live until the fixture is destroyed, which is after
        // SystemTest::TearDown has run.
        service.reset();
        SystemTest::TearDown();
    }
    // Declared before the service, so it is destroyed after it.
    trel_test::TestHttpServer server;
    std::unique_ptr<MediaBundles> service;
};

TEST_P(SignedManifest, OnlyAManifestThePublisherSignedWithAGrowingVersionChangesTheDevice) {
    const DeviceState before = deviceState();
    ASSERT_EQ(before.version, "200\n");
    // The text goes straight to the response handler, so no request to the server is needed for
    // the manifest.
    trel_test::response(*service).parseManifest(GetParam().text().c_str());
    const auto refused = platform->eventsOf("quality", "MediaBundles:manifestRefused");
    if (*GetParam().refusal == '\0') {
        EXPECT_TRUE(refused.empty());
        EXPECT_EQ(service->catalogue().count("NEW300"), 1u);
        // The new manifest does not list NEW200, so taking it drops that record.
        EXPECT_EQ(service->catalogue().count("NEW200"), 0u);
        EXPECT_FALSE(service->catalogue().isUnpacked("A"));  // serial 3 replaced it
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("A")));
        EXPECT_EQ(deviceState().version, "300\n");
        return;
    }
    // Fatal on purpose: the next line indexes the first event.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, GetParam().refusal);
    // This covers the files on the device; the checks below cover the catalogue in memory, which
    // could change without being saved.
    EXPECT_TRUE(deviceState() == before);
    EXPECT_TRUE(service->catalogue().isUnpacked("A"));
    EXPECT_EQ(service->catalogue().at("A").serial, "2");
    EXPECT_EQ(service->catalogue().count("NEW200"), 1u);
    EXPECT_EQ(service->catalogue().count("NEW300"), 0u);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Manifests, SignedManifest, ::testing::ValuesIn(kManifests),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SignedContent, WithoutAKeyManifestsAreTakenAsToday) {
    auto service = trel_test::newBundles("http://127.0.0.1:9", "");
    trel_test::response(*service).parseManifest(manifestBody(5, "1").c_str());
    // Version 3 after version 5, both unsigned: with a key this would fail twice over. NEW3 in the
    // catalogue shows that neither signature nor order is checked, and no version file is left
    // behind.
    trel_test::response(*service).parseManifest(manifestBody(3, "1").c_str());
    EXPECT_EQ(service->catalogue().count("NEW3"), 1u);
    EXPECT_TRUE(platform->eventsOf("quality", "MediaBundles:manifestRefused").empty());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().manifestVersionFile()));
}

TEST_F(SignedContent, AContentKeyThatIsNoKeyRefusesEveryManifest) {
    auto service = trel_test::newBundles("http://127.0.0.1:9", "not-a-key");
    // The manifest itself is properly signed and is the first one, so only the configured key can
    // be the reason for the refusal.
    trel_test::response(*service).parseManifest(
        signedWith(publisherKey(), manifestBody(5, "1")).c_str());
    const auto refused = platform->eventsOf("quality", "MediaBundles:manifestRefused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "the configured content key is not an Ed25519 public key");
    EXPECT_TRUE(service->catalogue().empty());
}

// --- Archives -----------------------------------------------------------------------------

TEST(ArchiveDigest, HashesBytesGivenInPiecesOfAnySizeLikeOnePass) {
    std::string bytes(5u << 20, '\0');
    uint32_t x = 7;
    // The state wraps modulo 2^32, which is defined for unsigned types, and its top byte is taken.
    // The fixed start value gives the same bytes in every run.
    for (char& c : bytes) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    content_signature::Sha256 whole;
    whole.update(bytes.data(), bytes.size());
    const std::string expected = whole.hexDigest();
    ArchiveDigest pieces;
    const size_t sizes[] = {1, 16384, 1u << 20, 3, (1u << 20) + 5, 999999};
    for (size_t at = 0, i = 0; at < bytes.size(); ++i) {
        // The sizes are used in rotation and the last piece is cut to what is left. For 5242880
        // bytes the first round takes 3113544, the second starts with 1, 16384, 1048576, 3 and
        // 1048581, and 15791 remain for the slot of 999999.
        const size_t n = std::min(sizes[i % std::size(sizes)], bytes.size() - at);
        pieces.update(bytes.data() + at, n);
        at += n;
    }
    EXPECT_EQ(pieces.finish(), expected);
    // A second finish must return the same digest, not hash on or start anew.
    EXPECT_EQ(pieces.finish(), expected);
    ArchiveDigest nothing;
    EXPECT_EQ(nothing.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Varied bytes make a lost, repeated or swapped block change the digest, which a run of equal
// bytes could hide. A shorter request gives the beginning of a longer one.
std::string pseudoRandomBytes(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 3;
    for (char& c : bytes) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// The whole file at `file` (its position moved).
std::string fileContents(std::FILE* file) {
    std::string out;
    // The position is wherever the last write or read left it, so reading has to start from an
    // explicit zero.
    std::fseek(file, 0, SEEK_SET);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
    return out;
}

TEST(ArchiveDigest, AppendsEveryByteGivenAfterTheKeptOnesAndHashesThemAll) {
    const std::string bytes = pseudoRandomBytes((3u << 20) + 12345);
    content_signature::Sha256 whole;
    whole.update(bytes.data(), bytes.size());
    const std::string expected = whole.hexDigest();
    struct Case {
        size_t kept;   // bytes already in the file
        size_t piece;  // the size of each later update
    };
    // Kept parts shorter and longer than a block; pieces smaller than, equal to and larger
    // than one.
    for (const Case c : {Case{0, 16384}, Case{100, 1u << 20}, Case{(1u << 20) + 7, 999999},
                         Case{bytes.size(), 1}, Case{5, (2u << 20) + 3}}) {
        SCOPED_TRACE("kept " + std::to_string(c.kept) + ", pieces of " + std::to_string(c.piece));
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, c.kept, file), c.kept);
        // The digest works on the descriptor, beneath the buffer of the FILE. Bytes still in that
        // buffer would be missing when the kept part is read, and could be written later among the
        // new ones.
        ASSERT_EQ(std::fflush(file), 0);
        {
            // Lives in its own block, so it is destroyed before the file is read back and closed.
            ArchiveDigest digest;
            ASSERT_TRUE(digest.start(::fileno(file), c.kept));
            // Starts after the kept bytes. With all 3158073 kept the loop does not run and the
            // digest comes from the file alone; with 5 kept and pieces of 2097155, the second and
            // last piece is 1060913 bytes.
            for (size_t at = c.kept; at < bytes.size(); at += c.piece)
                ASSERT_TRUE(digest.update(bytes.data() + at, std::min(c.piece, bytes.size() - at)));
            EXPECT_EQ(digest.finish(), expected);
            EXPECT_TRUE(digest.wroteAll());
            // More than every waiting block holds: nothing waits for a hashing that is over.
            const std::string late(5u << 20, 'x');
            // After finish, update answers true but neither hashes nor writes: the digest below
            // and the file comparison after the block both stay as they were.
            EXPECT_TRUE(digest.update(late.data(), late.size()))
                << "bytes after the end are left out";
            EXPECT_EQ(digest.finish(), expected);
        }
        EXPECT_TRUE(fileContents(file) == bytes) << "the file differs";
        std::fclose(file);
    }
}

TEST(ArchiveDigest, AFileThatCannotTakeTheBytesIsReported) {
    // On Linux this device opens normally and fails every write with "no space left", so the error
    // appears only once bytes are written.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    const std::string bytes = pseudoRandomBytes(3u << 20);
    ArchiveDigest digest;
    ASSERT_TRUE(digest.start(::fileno(full), 0));
    digest.update(bytes.data(), bytes.size());  // may already answer false
    // wroteAll is asked after finish, when no write can still be pending; the answer of update may
    // come too early to know of the failure.
    digest.finish();
    EXPECT_FALSE(digest.wroteAll());
    std::fclose(full);

    ArchiveDigest unreadable;
    std::FILE* empty = std::tmpfile();
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(unreadable.start(::fileno(empty), 10)) << "10 kept bytes that are not there";
    std::fclose(empty);
}

struct ArchiveCase {
    const char* name;
    std::string (*served)(const std::string& archive, const std::string& other);
    /// How the event's text starts for an archive of `size` bytes; "" = it is unpacked.
    std::string (*mismatch)(size_t size);
};
std::ostream& operator<<(std::ostream& out, const ArchiveCase& c) {
    return out << c.name;
}

const ArchiveCase kArchives[] = {
    {"RightDigest", [](const std::string& a, const std::string&) { return a; },
     [](size_t) { return std::string(); }},
    {"OneByteFlipped",
     [](const std::string& a, const std::string&) {
         std::string b = a;
         // Flipping one bit always changes the byte and keeps the size, so only the digest can
         // tell the archives apart.
         b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x01);
         return b;
     },
     [](size_t) { return std::string("(A) SHA-256 "); }},
    {"Truncated",
     [](const std::string& a, const std::string&) { return a.substr(0, a.size() - 100); },
     [](size_t size) {
         // A wrong size is reported with both sizes and not as a digest mismatch, although the
         // digest would differ too.
         return "(A) " + std::to_string(size - 100) + " bytes, the manifest says " +
                std::to_string(size);
     }},
    {"LongerThanNamed", [](const std::string& a, const std::string&) { return a + "0123456789"; },
     [](size_t size) {
         return "(A) " + std::to_string(size + 10) + " bytes, the manifest says " +
                std::to_string(size);
     }},
    {"AnotherFileOfTheRightSize",
     [](const std::string& a, const std::string& other) {
         std::string b = other;
         // Cuts or pads the other archive to the expected length, so it passes the size check and
         // must be caught by its digest.
         b.resize(a.size(), '\0');
         return b;
     },
     [](size_t) { return std::string("(A) SHA-256 "); }},
};

class VerifiedArchive : public SystemTest, public ::testing::WithParamInterface<ArchiveCase> {
protected:
    void TearDown() override {
        service.reset();
        SystemTest::TearDown();
    }
    // The video is 150000 copies of the first letter of fill, then fill itself: "story" gives
    // 150005 bytes. Through size comes the number that the test enters as uncompressedSize, while
    // the return value is the packed archive.
    std::string packed(const std::string& name, const std::string& fill, std::string* size) {
        trel_test::writeFile(dir / name / "video.mp4", std::string(150000, fill[0]) + fill);
        trel_test::pack(dir / name, dir / (name + ".zip"), trel_test::kPassword, size);
        return trel_test::readFile(dir / (name + ".zip"));
    }
    trel_test::TestHttpServer server;
    trel_test::RecordingListener listener;
    std::unique_ptr<MediaBundles> service;
};

TEST_P(VerifiedArchive, OnlyTheArchiveTheManifestNamesIsUnpacked) {
    std::string size, otherSize;
    const std::string archive = packed("src", "story", &size);
    const std::string other = packed("other", "clip", &otherSize);
    server.serve("/site/A.zip", {.body = GetParam().served(archive, other)});
    service = trel_test::newBundles(server.url("/site"), publisherKey().publicKey);
    service->setListener(&listener);
    BundleInfo& a = service->catalogue().record("A");
    a.file = "A.zip";
    a.type = "video";
    a.serial = "1";
    // Needed for checkAutoload below to pick the bundle; the record is filled in by hand in place
    // of a parsed manifest.
    a.autoload = true;
    a.uncompressedSize = std::stoi(size);
    // Taken from the genuine archive on disk, never from what the server sends, so the altered
    // bodies really disagree with the entry.
    a.attributes["sha256"] = content_signature::sha256OfFile((dir / "src.zip").string()).value();
    a.attributes["archiveSize"] = std::to_string(archive.size());

    service->checkAutoload();
    const std::string mismatch = GetParam().mismatch(archive.size());
    ASSERT_TRUE(trel_test::stepUntil(
        [&] { return listener.sawUnpacked("A") || service->catalogue().downloadFailed("A"); }));
    // A few more frames: a failed automatic download is not asked for again in this run.
    trel_test::stepUntil([] { return false; }, 30);
    // Counted after the extra frames, so a repeated request would show up here. The temporary
    // archive must be gone whether the bundle was unpacked or refused.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("A")));
    const auto events = platform->eventsOf("quality", "HttpBundleAccess:archiveMismatch");
    if (mismatch.empty()) {
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(service->catalogue().isUnpacked("A"));
        EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("A") + "/video.mp4"),
                  trel_test::readFile(dir / "src/video.mp4"));
        return;
    }
    ASSERT_EQ(events.size(), 1u);
    // rfind with position 0 tests for a prefix; what follows it, such as the digests, is not
    // compared.
    EXPECT_EQ(events[0].text.rfind(mismatch, 0), 0u) << events[0].text;
    EXPECT_FALSE(service->catalogue().isUnpacked("A"));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("A")));
    EXPECT_FALSE(listener.sawUnpacked("A"));
    // No unzip error means the archive was turned down before unpacking was tried, not because
    // unpacking failed.
    EXPECT_TRUE(platform->eventsOf("quality", "MediaBundles:unzipError").empty());
}

INSTANTIATE_TEST_SUITE_P(Archives, VerifiedArchive, ::testing::ValuesIn(kArchives),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SignedContent, WithAKeyAnArchiveWhoseEntryNamesNoDigestIsRefused) {
    trel_test::TestHttpServer server;
    server.serve("/site/A.zip", {.body = "whatever"});
    auto service = trel_test::newBundles(server.url("/site"), publisherKey().publicKey);
    BundleInfo& a = service->catalogue().record("A");
    // Only the file name is set. The served body is not even an archive, yet the expected event is
    // about the missing entry data, so that check comes before any look at the content.
    a.file = "A.zip";
    service->downloadBundle("A");
    ASSERT_TRUE(trel_test::stepUntil([&] { return service->catalogue().downloadFailed("A"); }));
    const auto events = platform->eventsOf("quality", "HttpBundleAccess:archiveMismatch");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "(A) the manifest names no SHA-256 and size for the archive");
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("A")));
}

TEST_F(SignedContent, AResumedDownloadHashesThePartItKept) {
    trel_test::TestHttpServer server;
    trel_test::writeFile(dir / "src/video.mp4", std::string(300000, 'v') + "end");
    std::string size;
    trel_test::pack(dir / "src", dir / "A.zip", trel_test::kPassword, &size);
    const std::string archive = trel_test::readFile(dir / "A.zip");
    const trel_test::Reply whole{.body = archive, .etag = "\"v1\"", .ranges = true};
    trel_test::Reply cut = whole;
    // The first reply breaks off half way, the second is complete. The entity tag and range
    // support are the same in both, which lets the client ask for just the rest.
    cut.cutAfterBytes = archive.size() / 2;
    server.serveInTurn("/site/A.zip", {cut, whole});
    trel_test::RecordingListener listener;
    auto service = trel_test::newBundles(server.url("/site"), publisherKey().publicKey);
    service->setListener(&listener);
    BundleInfo& a = service->catalogue().record("A");
    a.file = "A.zip";
    a.serial = "1";
    a.uncompressedSize = std::stoi(size);
    // The digest is that of the whole archive, so hashing only the bytes of the second reply would
    // end in a mismatch.
    a.attributes["sha256"] = content_signature::sha256OfFile((dir / "A.zip").string()).value();
    a.attributes["archiveSize"] = std::to_string(archive.size());

    service->downloadBundle("A");
    ASSERT_TRUE(trel_test::stepUntil([&] { return service->catalogue().downloadFailed("A"); }));
    ASSERT_TRUE(service->retryDownload("A"));
    // The lambda after the stream operator runs only if the assertion fails, and then lists every
    // event seen so far to explain the missing unpack.
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("A"); })) << [&] {
        std::string all;
        for (const auto& e : platform->events()) all += e.name + ": " + e.text + "\n";
        return all;
    }();
    EXPECT_TRUE(service->catalogue().isUnpacked("A"));
    EXPECT_TRUE(platform->eventsOf("quality", "HttpBundleAccess:archiveMismatch").empty());
    // One request for the broken reply and one for the retry; a download refused and begun again
    // would need more.
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
