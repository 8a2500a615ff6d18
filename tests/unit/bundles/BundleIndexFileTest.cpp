/*
 * Checks the stored bundle index from both sides: the exact bytes a save writes, and what a load
 * makes of good, altered, cut and missing files. The fixture fills a catalogue with two records
 * whose saved form is kGolden; the loading tests read the file into a new MediaBundles, so nothing
 * passes between the two in memory. Some tests patch kGolden at fixed offsets, so a change of the
 * layout means new golden bytes and new offsets together. The last test runs the command-line tool
 * on the same file.
 */
#include "Classes/bundles/BundleIndexFile.h"

#include <gtest/gtest.h>

#include "Classes/bundles/BundleCompletion.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

// The completion mark the app writes once a bundle folder is whole.
void markWhole(const std::string& id) {
    // A failing ASSERT_TRUE only leaves this helper; the test that called it runs on.
    const BundlePaths paths = trel_test::bundlePaths();
    ASSERT_TRUE(BundleCompletion::write(paths.completionPath(id), paths.bundlePath(id)));
}

using trel_test::SystemTest;
namespace fs = std::filesystem;

class BundleIndexFileTest : public SystemTest {
protected:
    // These values must stay in step with kGolden. B leaves most stored fields at their defaults,
    // so its record shows how defaults are written, while A gives most of its fields a value.
    void fillKnownCatalogue() {
        MediaBundles& c = catalogue();
        c.catalogue().setCacheLimit(1000);
        BundleInfo b;  // fresh record, inserted first to check the id order
        b.id = "B";
        b.file = "b";
        b.markedForRemove = true;  // transient flags are not stored
        b.serialChanged = true;
        b.downloadRequested = true;
        c.catalogue().record("B") = b;
        BundleInfo a;
        a.id = "A";
        a.file = "a.zip";
        a.type = "video";
        a.autoload = true;
        a.serial = "2";
        a.priority = 3;
        // 258 is 0x0102 and is stored as 02 01, so a wrong byte order shows. The -1 below becomes
        // four FF bytes.
        a.uncompressedSize = 258;
        a.lastUsed = -1;
        a.attributes = {{"t", "x"}};
        c.catalogue().record("A") = a;
    }

    std::vector<uint8_t> indexBytes() {
        const std::string s = trel_test::readFile(trel_test::bundlePaths().bundleInfoFile());
        return std::vector<uint8_t>(s.begin(), s.end());
    }
};

// clang-format off
const std::vector<uint8_t> kGolden = {
    18, 0, 0, 0,  0xE8, 0x03, 0, 0,  2, 0, 0, 0,               // version, limit 1000, 2 records
    2, 0, 0, 0, 'A', 0,                                         // id
    6, 0, 0, 0, 'a', '.', 'z', 'i', 'p', 0,                     // file
    6, 0, 0, 0, 'v', 'i', 'd', 'e', 'o', 0,                     // type
    1, 0,                                                       // autoload, unpacked
    2, 0, 0, 0, '2', 0,                                         // serial
    3, 0, 0, 0,  0x02, 0x01, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,     // priority, size 258, lastUsed -1
    1, 0, 0, 0, 0,                                              // online ""
    0, 0, 1,                                                    // reserved, local, updatable
    1, 0, 0, 0,  2, 0, 0, 0, 't', 0,  2, 0, 0, 0, 'x', 0,       // attributes {t: x}
    2, 0, 0, 0, 'B', 0,
    2, 0, 0, 0, 'b', 0,
    1, 0, 0, 0, 0,
    0, 0,
    1, 0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    1, 0, 0, 0, 0,
    0, 0, 1,
    0, 0, 0, 0,
};
// clang-format on

TEST_F(BundleIndexFileTest, SavedBytesOfAKnownCatalogueMatchTheGoldenBytes) {
    fillKnownCatalogue();
    // B was inserted first but comes second in the golden bytes: the records are written in id
    // order.
    catalogue().saveBundleInfo();
    EXPECT_EQ(indexBytes(), kGolden);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundleInfoFile() + ".new"));
}

// The twelve bytes are three little-endian 32-bit numbers: version 18, limit 7 and a record count
// of 0.
TEST_F(BundleIndexFileTest, EmptyCatalogueGivesTwelveBytes) {
    catalogue().catalogue().setCacheLimit(7);
    catalogue().saveBundleInfo();
    EXPECT_EQ(indexBytes(), (std::vector<uint8_t>{18, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BundleIndexFileTest, RoundTripRestoresStoredFieldsAndClearsTransientOnes) {
    fillKnownCatalogue();
    // These three are moved off the values in kGolden, so a writer or reader that drops one of
    // them is noticed.
    catalogue().catalogue().record("A").unpacked = true;
    catalogue().catalogue().record("A").local = true;
    catalogue().catalogue().record("A").online = "http://127.0.0.1/v.mp4";
    catalogue().saveBundleInfo();
    // Plain auto makes a copy, which keeps the transient flags that B still has set.
    const auto saved = catalogue().catalogue();

    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    ASSERT_TRUE(loaded.loadBundleInfo());
    EXPECT_EQ(loaded.catalogue().cacheLimit(), 1000);
    // Stops here on a wrong count, because the loop below looks up each saved id in the loaded
    // catalogue.
    ASSERT_EQ(loaded.catalogue().size(), 2u);
    for (const std::string& id : saved.ids()) {
        const BundleInfo& want = saved.at(id);
        const BundleInfo& got = loaded.catalogue().at(id);
        EXPECT_EQ(got.attributes, want.attributes);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.file, want.file);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.autoload, want.autoload);
        EXPECT_EQ(got.unpacked, want.unpacked);
        EXPECT_EQ(got.serial, want.serial);
        EXPECT_EQ(got.priority, want.priority);
        EXPECT_EQ(got.uncompressedSize, want.uncompressedSize);
        EXPECT_EQ(got.lastUsed, want.lastUsed);
        EXPECT_EQ(got.online, want.online);
        EXPECT_EQ(got.local, want.local);
        EXPECT_EQ(got.updatable, want.updatable);
        // B had all three flags set when it was saved, so this fails if one of them comes back
        // from the file.
        EXPECT_FALSE(got.markedForRemove || got.serialChanged || got.downloadRequested);
    }
}

TEST_F(BundleIndexFileTest, BooleansReadTrueForAnyNonZeroByteAndStringsEndAtTheirFirstZero) {
    std::vector<uint8_t> bytes = kGolden;
    // In kGolden the header takes bytes 0 to 11, A's id 12 to 17, the length of its file name 18
    // to 21 and the text 22 to 27, so byte 23 is the dot. The stored length stays 6, so the type
    // still begins at byte 28.
    bytes[23] = 0;     // A's file "a.zip" becomes "a", then a zero and "zip" that are not read
    bytes[38] = 7;     // autoload
    bytes[39] = 0x80;  // unpacked
    bytes[64] = 2;     // local
    bytes[65] = 0xff;  // updatable
    trel_test::writeFile(trel_test::bundlePaths().bundleInfoFile(),
                         std::string(bytes.begin(), bytes.end()));
    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    ASSERT_TRUE(loaded.loadBundleInfo());
    const BundleInfo& a = loaded.catalogue().at("A");
    EXPECT_EQ(a.file, "a");
    EXPECT_EQ(a.file.size(), 1u);
    EXPECT_TRUE(a.autoload);
    EXPECT_TRUE(a.unpacked);
    EXPECT_TRUE(a.local);
    EXPECT_TRUE(a.updatable);
    EXPECT_EQ(a.type, "video");  // the fields after the string are read from their places
    EXPECT_EQ(a.attributes, (BundleAttributes{{"t", "x"}}));
}

TEST_F(BundleIndexFileTest, StoredLimitWinsOverTheConfiguration) {
    catalogue().catalogue().setCacheLimit(1234);
    catalogue().saveBundleInfo();
    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    // Before the load the limit is the configured one; the stored value replaces it only when the
    // index is read.
    EXPECT_EQ(loaded.catalogue().cacheLimit(), Config::getInt("MaxCacheSize"));
    ASSERT_TRUE(loaded.loadBundleInfo());
    EXPECT_EQ(loaded.catalogue().cacheLimit(), 1234);
}

TEST_F(BundleIndexFileTest, MissingFileClearsTheCacheRootWithItsEvent) {
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("OLD") + "/video.mp4", "v");
    // The mark is what lets the clearing remove this folder. Nothing else lies in the cache root,
    // so the root itself is expected to go too.
    markWhole("OLD");
    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    EXPECT_FALSE(loaded.loadBundleInfo());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().cacheRoot()));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().completionPath("OLD")));
    const auto events = platform->eventsOf("design", "MediaBundles:TrashAllCache");
    // Exactly one event: a second would mean the cache was cleared twice. The assertion also
    // protects the access to events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(platform->eventsOf("track", "MediaBundles").front().text, "trachAllCache|");
}

TEST_F(BundleIndexFileTest, OtherVersionIsTreatedLikeAMissingFile) {
    catalogue().saveBundleInfo();
    std::string bytes = trel_test::readFile(trel_test::bundlePaths().bundleInfoFile());
    // Byte 0 is the low byte of version 18. The rest of the file stays valid, so only the version
    // can cause the refusal.
    bytes[0] = 17;
    trel_test::writeFile(trel_test::bundlePaths().bundleInfoFile(), bytes);
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("OLD") + "/video.mp4", "v");
    markWhole("OLD");
    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    EXPECT_FALSE(loaded.loadBundleInfo());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().cacheRoot()));
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:TrashAllCache").size(), 1u);
}

// Clearing the cache removes what the app made (the folders its marks name) and nothing
// else: a user's file, or a folder without a mark, stays.
TEST_F(BundleIndexFileTest, ClearingTheCacheKeepsWhatTheAppDidNotMake) {
    const BundlePaths paths = trel_test::bundlePaths();
    trel_test::writeFile(paths.bundlePath("OURS") + "/video.mp4", "v");
    markWhole("OURS");
    trel_test::writeFile(paths.cacheRoot() + "/mydoc.txt", "mine");
    trel_test::writeFile(paths.cacheRoot() + "/photos/cat.png", "mine too");
    const std::unique_ptr<MediaBundles> loaded = trel_test::newBundles();
    // No index was saved, so this load takes the missing-file path. Unlike in the tests above, the
    // root must survive, because two files that are not the app's still lie in it.
    EXPECT_FALSE(loaded->loadBundleInfo());
    EXPECT_FALSE(fs::exists(paths.bundlePath("OURS")));
    EXPECT_EQ(trel_test::filesBelow(paths.cacheRoot()),
              (std::vector<std::string>{"mydoc.txt", "photos/cat.png"}));
}

TEST_F(BundleIndexFileTest, EveryTruncationOfAValidFileIsTreatedLikeAMissingFile) {
    fillKnownCatalogue();
    catalogue().saveBundleInfo();
    const std::string full = trel_test::readFile(trel_test::bundlePaths().bundleInfoFile());
    // The full file has the 130 bytes of kGolden, so the cuts run from 0, a file that exists but
    // is empty, to 129, where only the last byte of B's attribute count is lacking.
    for (size_t length = 0; length < full.size(); ++length) {
        trel_test::writeFile(trel_test::bundlePaths().bundleInfoFile(), full.substr(0, length));
        // A new service for each length, so state left by an earlier load cannot hide a failure.
        const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
        MediaBundles& loaded = *loadedOwned;
        EXPECT_FALSE(loaded.loadBundleInfo()) << length;
        EXPECT_TRUE(loaded.catalogue().empty()) << length;
        // From 8 bytes on, the cut file already holds the limit 1000, yet the configured one must
        // remain: a failed load applies nothing of what it has read.
        EXPECT_EQ(loaded.catalogue().cacheLimit(), Config::getInt("MaxCacheSize")) << length;
    }
}

TEST_F(BundleIndexFileTest, LengthsAndCountsBeyondTheFileAreDamage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The first file ends right after its count; in the other two the id length promises more than
    // the two bytes left, in the last one by a single byte. Such numbers have to be compared with
    // the bytes that remain before memory is reserved or data read by them.
    const Case cases[] = {
        {"record count of four billion", {18, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"id length of four billion", {18, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 0}},
        {"id length one past the end", {18, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'A', 0}},
    };
    for (const Case& c : cases) {
        trel_test::writeFile(trel_test::bundlePaths().bundleInfoFile(),
                             std::string(c.bytes.begin(), c.bytes.end()));
        const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
        MediaBundles& loaded = *loadedOwned;
        EXPECT_FALSE(loaded.loadBundleInfo()) << c.what;
        EXPECT_TRUE(loaded.catalogue().empty()) << c.what;
    }
    std::vector<uint8_t> hugeAttributes = kGolden;
    // Bytes 66 to 69 become FF FF FF 7F, which is 2147483647, the largest signed 32-bit value, so
    // a check for negative counts alone would let it pass. Only 60 bytes follow the count.
    hugeAttributes[66] = 0xFF;  // attribute count of record A
    hugeAttributes[67] = 0xFF;
    hugeAttributes[68] = 0xFF;
    hugeAttributes[69] = 0x7F;
    BundleIndexFile::Contents contents;
    // decode() is called directly because loadBundleInfo() returns just false and cannot tell
    // damage from a missing file.
    EXPECT_EQ(BundleIndexFile::decode(hugeAttributes, contents), BundleIndexFile::Status::Damaged);
}

TEST_F(BundleIndexFileTest, RecordWithAnUnsafeIdIsTreatedAsDamage) {
    BundleInfo evil;
    // As a folder name below the cache root, this id would lead out of it.
    evil.id = "../../outside";
    evil.file = "x.zip";
    catalogue().catalogue().record(evil.id) = evil;
    catalogue().saveBundleInfo();
    const std::unique_ptr<MediaBundles> loadedOwned = trel_test::newBundles();
    MediaBundles& loaded = *loadedOwned;
    // The load as a whole must fail; skipping the record and returning true would not satisfy the
    // test.
    EXPECT_FALSE(loaded.loadBundleInfo());
    EXPECT_TRUE(loaded.catalogue().empty());
}

TEST_F(BundleIndexFileTest, FailedWriteKeepsThePreviousIndex) {
    fillKnownCatalogue();
    catalogue().saveBundleInfo();
    fs::create_directories(trel_test::bundlePaths().bundleInfoFile() +
                           ".new");  // the temporary cannot be made
    // Emptied so that a save that got through would leave a 12-byte file; with the catalogue
    // unchanged, a successful write and a failed one would look the same.
    catalogue().catalogue().clear();
    catalogue().saveBundleInfo();
    EXPECT_EQ(indexBytes(), kGolden);
}

TEST_F(BundleIndexFileTest, ToolPrintsTheIndexAsJson) {
    fillKnownCatalogue();
    catalogue().saveBundleInfo();
    std::string out;
    // The exit codes checked in this test are 0 for a readable index, 1 for a damaged one and 2
    // when the file argument is left out.
    ASSERT_EQ(trel_test::run(trel_test::bundleTool() + " index " +
                                 trel_test::quoted(trel_test::bundlePaths().bundleInfoFile()),
                             &out),
              0);
    EXPECT_NE(out.find("\"version\": 18"), std::string::npos) << out;
    EXPECT_NE(out.find("\"maxCacheSize\": 1000"), std::string::npos);
    // The record is searched for as one piece of text, so the order of the keys and the spacing
    // count as well.
    EXPECT_NE(out.find("{\"id\": \"A\", \"file\": \"a.zip\", \"type\": \"video\", \"autoload\": true, \"unpacked\": false, "
                       "\"serial\": \"2\", \"priority\": 3, \"uncompressedSize\": 258, \"lastUsed\": -1, \"online\": \"\", "
                       "\"reserved\": 0, \"local\": false, \"updatable\": true, \"attributes\": {\"t\": \"x\"}}"),
              std::string::npos)
        << out;
    // Twenty bytes end in the middle of the length of A's file name, bytes 18 to 21. The size is
    // passed explicitly because the data contains zeros, which would otherwise end the string.
    trel_test::writeFile(dir / "cut.data", std::string(reinterpret_cast<const char*>(kGolden.data()), 20));
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " index " + trel_test::quoted(dir / "cut.data"), &out), 1);
    EXPECT_NE(out.find("damaged"), std::string::npos);
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " index", &out), 2);
}

}  // namespace
