/*
 * Feeds manifest XML to the bundle catalogue and checks the entries, files and index that result.
 * Many tests call loadManifest directly and look at how elements become fields, how a later
 * document merges into a known entry, and which ids and file names are refused. The others send
 * the text through parseManifest on the service's response object, where the same data also
 * decides which bundle directories are deleted and whether the index is written. Entries put in
 * with record() stand for bundles known from before, so their state after the call shows what a
 * manifest may change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;
using ManifestTest = SystemTest;

// Puts the body inside the bundles root that loadManifest insists on; with another root the load
// returns false, so tests of entries go through here.
std::string manifest(const std::string& body) { return "<?xml version=\"1.0\"?><bundles>" + body + "</bundles>"; }

TEST_F(ManifestTest, FieldsAreReadWithTheirDefaults) {
    // A has just the required parts, B carries odd or malformed values, and C holds the plain
    // forms that B is compared with.
    ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest(
        R"(<bundle id="A"><file>a.zip</file></bundle>)"
        R"(<bundle id="B"><file>b.zip</file><type>clip</type><autoload>TRUE</autoload><local>1</local>)"
        R"(<updatable>false</updatable><priority> -7x</priority><uncompressedSize>abc</uncompressedSize>)"
        R"(<serial>s1</serial><online>v.mp4</online><onlineAndroid></onlineAndroid></bundle>)"
        R"(<bundle id="C"><file>c.zip</file><online>v.mp4</online><onlineAndroid>w.mp4</onlineAndroid>)"
        R"(<autoload>true</autoload><local>true</local></bundle>)")));
    const auto& a = catalogue().catalogue().at("A");
    // With no elements given, updatable is the flag that starts out true; autoload, local and
    // unpacked start out false.
    EXPECT_TRUE(a.updatable);
    EXPECT_FALSE(a.autoload || a.local || a.unpacked);
    EXPECT_EQ(a.type, "");
    const auto& b = catalogue().catalogue().at("B");
    // Upper-case TRUE and the digit 1 do not count as true; C below shows that lower-case "true"
    // does.
    EXPECT_FALSE(b.autoload);
    EXPECT_FALSE(b.local);
    EXPECT_FALSE(b.updatable);
    // The number is read past the leading space and up to the first character that does not fit: "
    // -7x" gives -7, and "abc", which has no digits, gives 0.
    EXPECT_EQ(b.priority, -7);
    EXPECT_EQ(b.uncompressedSize, 0);
    EXPECT_EQ(b.serial, "s1");
    EXPECT_EQ(b.online, "v.mp4");  // empty onlineAndroid: online is used
    EXPECT_EQ(b.attributes.at("onlineAndroid"), "");  // an empty element reads as empty text
    const auto& c = catalogue().catalogue().at("C");
    // A filled onlineAndroid takes precedence over online, the other half of the rule checked on
    // B.
    EXPECT_EQ(c.online, "w.mp4");
    EXPECT_TRUE(c.autoload && c.local);
}

TEST_F(ManifestTest, EntriesWithoutIdOrFileAreIgnored) {
    // Three incomplete entries: one without an id, one with an empty file element and one with no
    // file element. They must be skipped without failing the load, because the good entry after
    // them has to arrive.
    ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest(
        R"(<bundle><file>x.zip</file></bundle><bundle id="E"><file></file></bundle><bundle id="F"/>)"
        R"(<bundle id="OK"><file>ok.zip</file></bundle>)")));
    EXPECT_EQ(catalogue().catalogue().size(), 1u);
    EXPECT_EQ(catalogue().catalogue().count("OK"), 1u);
}

TEST_F(ManifestTest, IdsThatAreNotOnePathComponentAreIgnored) {
    // An id becomes the name of the bundle's directory, so the two dot names, both kinds of slash
    // and control characters are refused.
    const char* hostile[] = {".", "..", "../up", "a/b", "/abs", "a\\b", "tab\tid", "nl\nid", "del\x7f"};
    std::string body;
    for (const char* id : hostile) body += std::string("<bundle id=\"") + id + "\"><file>f.zip</file></bundle>";
    // Here the control character is written as a character reference, so it appears in the id only
    // after XML decoding; a check of the raw text would miss it.
    body += R"(<bundle id="&#1;x"><file>f.zip</file></bundle>)";
    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        manifest(body + R"(<bundle id="fine.id-1"><file>f.zip</file></bundle>)")));
    // Dots and hyphens inside a name are accepted, so the check must not refuse a dot as such,
    // just the names "." and "..".
    ASSERT_EQ(catalogue().catalogue().size(), 1u);
    EXPECT_EQ(catalogue().catalogue().ids().front(), "fine.id-1");
}

TEST_F(ManifestTest, DocumentWithoutBundlesRootChangesNothing) {
    // A recognisable value, so that a limit written by one of the failed loads would show at the
    // end.
    catalogue().catalogue().setCacheLimit(77);
    // Two different failures: this text is well formed but has the wrong root, while the next one
    // is not XML at all.
    EXPECT_FALSE(catalogue().catalogue().loadManifest(
        "<other><bundle id=\"A\"><file>a</file></bundle></other>"));
    EXPECT_FALSE(catalogue().catalogue().loadManifest("not xml <"));
    EXPECT_TRUE(catalogue().catalogue().empty());
    EXPECT_EQ(catalogue().catalogue().cacheLimit(), 77);
}

TEST_F(ManifestTest, KnownBundleMergeKeepsStateAndComparesSerials) {
    ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest(
        R"(<bundle id="A"><file>a.zip</file><serial>1</serial><title>T</title><subtitle>S</subtitle></bundle>)")));
    // The reference is read again after two more loads, so a merge has to update this entry in
    // place; erasing and inserting it again would leave the reference dangling.
    auto& a = catalogue().catalogue().at("A");
    // These four fields are state of this installation, not manifest data. They are set to
    // non-default values so that a merge which resets them is noticed.
    a.unpacked = true;
    a.lastUsed = 55;
    a.downloadRequested = true;
    a.markedForRemove = true;

    ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest(
        R"(<bundle id="A"><file>a2.zip</file><serial>1</serial><title>T2</title><type>clip</type></bundle>)")));
    // Unpacked state, last use and the download request survive the merge. The removal mark does
    // not: being listed again in a manifest clears it.
    EXPECT_TRUE(a.unpacked);
    EXPECT_EQ(a.lastUsed, 55);
    EXPECT_TRUE(a.downloadRequested);
    EXPECT_FALSE(a.markedForRemove);
    // The serial is 1 in both documents, so nothing counts as changed, although the file, title
    // and type differ.
    EXPECT_FALSE(a.serialChanged);
    EXPECT_EQ(a.file, "a2.zip");
    EXPECT_EQ(a.type, "clip");
    EXPECT_EQ(catalogue().catalogue().bundleTitle("A"), "T2");
    EXPECT_EQ(catalogue().catalogue().bundleSubtitle("A"), "S");  // the old text stays

    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        manifest(R"(<bundle id="A"><file>a2.zip</file><serial>2</serial></bundle>)")));
    // Going from serial 1 to 2 raises the flag, and the new serial is stored in the same merge, so
    // the flag is what remains to tell of the difference.
    EXPECT_TRUE(a.serialChanged);
    EXPECT_EQ(a.serial, "2");
}

TEST_F(ManifestTest, RepeatedEntryIsMergedIntoTheFirstOne) {
    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        manifest(R"(<bundle id="A"><file>a.zip</file><serial>1</serial></bundle>)"
                 R"(<bundle id="A"><file>b.zip</file><serial>2</serial></bundle>)")));
    // The second entry is treated like a later manifest for a known bundle: its file replaces the
    // first, and 1 followed by 2 counts as a changed serial even within one document.
    const auto& a = catalogue().catalogue().at("A");
    EXPECT_EQ(a.file, "b.zip");
    EXPECT_TRUE(a.serialChanged);
}

TEST_F(ManifestTest, RepeatedElementFillsTheFieldFromTheFirstAndTheAttributeFromTheLast) {
    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        manifest(R"(<bundle id="A"><file>a.zip</file><type>one</type><type>two</type></bundle>)")));
    // The typed field and the attribute map are filled separately, so these two lookups can
    // disagree when an element is repeated.
    EXPECT_EQ(catalogue().catalogue().bundleType("A"), "one");
    EXPECT_EQ(catalogue().catalogue().getBundleAttribute("A", "type"), "two");
}

TEST_F(ManifestTest, CacheLimitFromTheManifestConfig) {
    struct Case {
        const char* config;
        int32_t limit;
    };
    // The manifest gives megabytes and the catalogue keeps bytes: 3 becomes 3 << 20 = 3145728.
    // Zero or a missing element falls back to the configured size. 4096 MB would be 2^32 bytes,
    // which does not fit in an int32_t, so the limit stops at INT32_MAX.
    const Case cases[] = {
        {"<config><maxCacheSizeMb>3</maxCacheSizeMb></config>", 3 << 20},
        {"<config><maxCacheSizeMb>0</maxCacheSizeMb></config>", Config::getInt("MaxCacheSize")},
        {"<config/>", Config::getInt("MaxCacheSize")},
        {"<config><maxCacheSizeMb>4096</maxCacheSizeMb></config>", INT32_MAX},
    };
    for (const Case& c : cases) {
        // Reset before each load, so that the limit left by the previous case cannot pass for the
        // result of this one.
        catalogue().catalogue().setCacheLimit(1);
        ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest(c.config)));
        EXPECT_EQ(catalogue().catalogue().cacheLimit(), c.limit) << c.config;
    }
    catalogue().catalogue().setCacheLimit(1);
    ASSERT_TRUE(catalogue().catalogue().loadManifest(manifest("")));
    EXPECT_EQ(catalogue().catalogue().cacheLimit(), 1);  // no config element: unchanged
}

TEST_F(ManifestTest, NetworkManifestDropsReplacesAndSaves) {
    // One bundle for each outcome: unchanged, missing from the new manifest, listed with a new
    // serial, and listed with a new serial but not updatable.
    for (const char* id : {"KEEP", "DROP", "NEWSERIAL", "FIXED"}) {
        BundleInfo b;
        b.id = id;
        b.file = std::string(id) + ".zip";
        b.serial = "1";
        b.unpacked = std::string(id) != "DROP";  // DROP's directory is removed all the same
        b.updatable = std::string(id) != "FIXED";
        catalogue().catalogue().record(id) = b;
        // Gives each bundle a real directory, so that both removal and survival can be seen on
        // disk.
        trel_test::writeFile(trel_test::bundlePaths().bundlePath(id) + "/video.mp4", "v");
    }
    trel_test::response(catalogue())
        .parseManifest(
            manifest(
                R"(<bundle id="KEEP"><file>KEEP.zip</file><serial>1</serial></bundle>)"
                R"(<bundle id="NEWSERIAL"><file>NEWSERIAL.zip</file><serial>2</serial></bundle>)"
                R"(<bundle id="FIXED"><file>FIXED.zip</file><serial>2</serial><updatable>false</updatable></bundle>)")
                .c_str());
    EXPECT_EQ(catalogue().catalogue().count("DROP"), 0u);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("DROP")));
    EXPECT_TRUE(catalogue().catalogue().at("KEEP").unpacked);
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("KEEP")));
    // The entry stays but loses its unpacked state together with its directory, so content of
    // serial 1 is not taken for serial 2.
    EXPECT_FALSE(catalogue().catalogue().at("NEWSERIAL").unpacked);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("NEWSERIAL")));
    // The serial went from 1 to 2 here as well; updatable being false is what keeps the old
    // content in place.
    EXPECT_TRUE(catalogue().catalogue().at("FIXED").unpacked);
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("FIXED")));
    // A second service reads the index back from disk, which shows that the merged catalogue was
    // saved: KEEP, NEWSERIAL and FIXED, without DROP.
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_EQ(reloaded.catalogue().size(), 3u);
}

TEST_F(ManifestTest, InvalidNetworkManifestRemovesAndWritesNothing) {
    // A does not occur in the reply below, so treating an error page as an empty manifest would
    // delete this bundle and its video.
    BundleInfo b;
    b.id = "A";
    b.file = "a.zip";
    b.unpacked = true;
    catalogue().catalogue().record("A") = b;
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("A") + "/video.mp4", "v");
    trel_test::response(catalogue()).parseManifest("<html>oops</html>");
    EXPECT_EQ(catalogue().catalogue().count("A"), 1u);
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("A") + "/video.mp4"));
    // No index existed before the call, so its absence shows that a refused reply is not saved
    // either.
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundleInfoFile()));
}

TEST_F(ManifestTest, HostileManifestNeverTouchesAnythingOutsideTheCache) {
    // Sentinels beside and above the writable directory, and inside it next to the cache.
    trel_test::writeFile(dir / "precious.txt", "p");
    trel_test::writeFile(writable / "precious.txt", "p");
    trel_test::writeFile(writable / "bundles.data.keep", "p");
    BundleInfo known;
    known.id = "A";
    known.file = "a.zip";
    catalogue().catalogue().record("A") = known;
    std::string body;
    // Bundle directories lie in "bundles" below the writable directory, so "../precious.txt" would
    // lead to the sentinel next to it and "../.." to the test's own folder. Deleting or creating a
    // path built from such an id would therefore show in the checks below.
    for (const char* id : {"..", "../..", "../precious.txt", "/", ".", "../data", "a/../../x", "\\..\\x"})
        body += std::string("<bundle id=\"") + id + "\"><file>f.zip</file><autoload>true</autoload></bundle>";
    trel_test::response(catalogue())
        .parseManifest(manifest(body).c_str());  // drops A: its (absent) directory is removed
    // The second pass starts from the catalogue that the first one emptied and with an index
    // already on disk.
    trel_test::response(catalogue()).parseManifest(manifest(body).c_str());
    EXPECT_TRUE(catalogue().catalogue().empty());
    EXPECT_TRUE(fs::exists(dir / "precious.txt"));
    EXPECT_TRUE(fs::exists(writable / "precious.txt"));
    EXPECT_TRUE(fs::exists(writable / "bundles.data.keep"));
    // The full listing also catches files that were added. Besides the sentinels it holds
    // bundles.data, the index saved because the document itself was valid.
    EXPECT_EQ(trel_test::filesBelow(dir), (std::vector<std::string>{"data/bundles.data", "data/bundles.data.keep",
                                                                    "data/precious.txt", "precious.txt"}));
}

TEST_F(ManifestTest, SizesAreNeverNegative) {
    // Each would cancel other bundles in the cache's sum (a 20 MB cache holding 320 MB).
    for (const char* size : {"-1", "-2147483648", "-99999999999", "0", "12"}) {
        SCOPED_TRACE(size);
        // Clearing first makes each size arrive in a new entry instead of being merged into the
        // previous one.
        catalogue().catalogue().clear();
        ASSERT_TRUE(catalogue().catalogue().loadManifest(
            manifest(std::string("<bundle id=\"A\"><file>a.zip</file><uncompressedSize>") + size +
                     "</uncompressedSize></bundle>")));
        // A negative number is raised to 0 and others are kept: "-1" gives 0 and "12" gives 12.
        EXPECT_EQ(catalogue().catalogue().at("A").uncompressedSize, std::max(0, std::atoi(size)));
    }
}

// A file name that becomes a path (a thumbnail inside its bundle's folder, an archive below
// "bundles/" in the assets) must stay inside its folder.
TEST_F(ManifestTest, FileFieldsThatCouldLeaveTheirFolderAreRefused) {
    const std::string up = "../../../../../../../../home/someone/photo.png";
    catalogue().catalogue().clear();
    // S and G differ in their thumbFile alone, one climbing out of T's folder and one staying
    // inside it. U and V try the same with the archive name, once relative and once absolute.
    ASSERT_TRUE(catalogue().catalogue().loadManifest(
        manifest("<bundle id=\"T\"><file>t.zip</file><type>thumbs</type></bundle>"
                 "<bundle id=\"S\"><file>s.zip</file><thumbBundle>T</thumbBundle><thumbFile>" +
                 up +
                 "</thumbFile></bundle>"
                 "<bundle id=\"G\"><file>g.zip</file><thumbBundle>T</thumbBundle>"
                 "<thumbFile>pics/g.png</thumbFile></bundle>"
                 "<bundle id=\"U\"><file>../../etc/passwd</file><local>true</local></bundle>"
                 "<bundle id=\"V\"><file>/etc/passwd</file></bundle>")));
    // A thumbnail counts as present when the bundle holding it is unpacked. Without this line S
    // would report false for that reason, and the refusal of its path would go untested.
    catalogue().catalogue().at("T").unpacked = true;
    EXPECT_EQ(catalogue().bundleThumbFile("S"), "");
    EXPECT_FALSE(catalogue().catalogue().haveBundleThumb("S"));
    EXPECT_EQ(catalogue().bundleThumbFile("G"),
              trel_test::bundlePaths().bundlePath("T") + "/pics/g.png");
    EXPECT_TRUE(catalogue().catalogue().haveBundleThumb("G"));
    // A file name that is refused costs the bundle its whole entry.
    EXPECT_EQ(catalogue().catalogue().count("U"), 0u);
    EXPECT_EQ(catalogue().catalogue().count("V"), 0u);
    for (const char* bad : {"..", "a/../../b", "/abs", "a\\b", "", "a\x01b"})
        EXPECT_FALSE(BundleId::isSafeRelativePath(bad)) << bad;
    // Dots matter when they make up a whole ".." component; "..a", "a.." and "..." are ordinary
    // names and must pass.
    for (const char* good : {"a.png", "a/b/c.png", "..a", "a..", "a/.../b"})
        EXPECT_TRUE(BundleId::isSafeRelativePath(good)) << good;
    // Length counts too: a single name of 256 characters is refused, one more than the 255 bytes
    // common file systems allow.
    EXPECT_FALSE(BundleId::isSafeRelativePath(std::string(256, 'n')));
}

}  // namespace
