// trel-bundle's site and pack commands as content authors use them.
#include <gtest/gtest.h>

#include "Classes/bundles/ContentSignature.h"
#include "Classes/bundles/MediaBundles.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

// Each test starts from the same small content tree: a server-only story with a video, a park
// shipped both ways, and a stray folder. The real command-line tool then runs over it as a
// separate process, so tests judge it by exit code, printed text and files written.
class BundleToolTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        content = dir / "content";
        trel_test::writeFile(content / "site.xml", "<site><config><maxCacheSizeMb>300</maxCacheSizeMb></config></site>");
        trel_test::writeFile(content / "STORY_A/bundle.xml",
                             "<bundle ship=\"server\" stream=\"true\"><type>video</type><serial>2</serial>"
                             "<title>Sun &amp; Moon</title><uncompressedSize>1</uncompressedSize></bundle>");
        trel_test::writeFile(content / "STORY_A/video.mp4", std::string(1000, 'v'));
        trel_test::writeFile(content / "PARK_X/bundle.xml", "<bundle ship=\"both\"><type>park</type><file>parkx.zip</file></bundle>");
        trel_test::writeFile(content / "PARK_X/games/a.xml", "<config/>");
        trel_test::writeFile(content / "notes/readme.txt", "a folder without bundle.xml is not a bundle");
        // Two entries share the id and differ in target. The tool has to take the one without a
        // target, or the app under test could not open the archives it makes.
        trel_test::writeFile(dir / "config.xml",
                             "<config><string id=\"ZipPassword\" value=\"" + trel_test::kPassword + "\"/>"
                             "<string id=\"ZipPassword\" value=\"release-only\" target=\"release\"/></config>");
    }
    // Runs `site` with the password taken from config.xml and answers the exit code. `extra` is
    // appended as it stands, so it must begin with a space and quote its own paths. `out` is
    // replaced on each run and holds error messages too.
    int site(std::string* out, const std::string& extra = "") {
        return trel_test::run(trel_test::bundleTool() + " site " + trel_test::quoted(content) + " --site " +
                              trel_test::quoted(dir / "site") + " --assets " + trel_test::quoted(dir / "gen") +
                              " --config " + trel_test::quoted(dir / "config.xml") + extra, out);
    }
    fs::path content;
};

// Follows content from the authors' folders through both manifests to an unpacked bundle, loading
// each manifest with the app's own catalogue code instead of comparing XML text.
TEST_F(BundleToolTest, SiteWritesBothManifestsWithSizesAndArchivesTheAppUnpacks) {
    std::string out;
    ASSERT_EQ(site(&out), 0) << out;
    EXPECT_EQ(out.find(trel_test::kPassword), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "site/STORY_A.zip"));
    EXPECT_TRUE(fs::exists(dir / "site/parkx.zip"));
    // A streamed bundle is published twice: inside its archive, and as a plain copy named after
    // the bundle id, not after the source file video.mp4.
    EXPECT_EQ(trel_test::readFile(dir / "site/stream/STORY_A.mp4"), std::string(1000, 'v'));
    EXPECT_TRUE(fs::exists(dir / "gen/bundles/parkx.zip"));
    EXPECT_FALSE(fs::exists(dir / "gen/bundles/STORY_A.zip"));

    // The server manifest, merged as the app merges it.
    ASSERT_TRUE(
        catalogue().catalogue().loadManifest(trel_test::readFile(dir / "site/bundles.xml")));
    // The manifest gives megabytes and the catalogue keeps bytes: 300 << 20 is 314572800.
    EXPECT_EQ(catalogue().catalogue().cacheLimit(), 300 << 20);
    const auto& story = catalogue().catalogue().at("STORY_A");
    EXPECT_EQ(story.file, "STORY_A.zip");
    // The measured length of video.mp4, not the 1 written in bundle.xml.
    EXPECT_EQ(story.uncompressedSize, 1000);
    EXPECT_EQ(story.online, "stream/STORY_A.mp4");
    EXPECT_EQ(story.serial, "2");
    EXPECT_FALSE(story.local);
    EXPECT_EQ(catalogue().catalogue().bundleTitle("STORY_A"), "Sun & Moon");
    // The park's one content file is "<config/>", 9 characters long; bundle.xml does not count
    // towards the size.
    EXPECT_EQ(catalogue().catalogue().at("PARK_X").uncompressedSize, 9);
    // Shipped both ways: the server says so too, so a merge keeps the park local.
    EXPECT_TRUE(catalogue().catalogue().at("PARK_X").local);
    EXPECT_EQ(catalogue().catalogue().count("notes"), 0u);

    // A second, empty MediaBundles is needed because loading merges. In the first one STORY_A is
    // already present from the server manifest and would hide what the packaged manifest lists.
    const std::unique_ptr<MediaBundles> packagedOwned = trel_test::newBundles();
    MediaBundles& packaged = *packagedOwned;
    ASSERT_TRUE(
        packaged.catalogue().loadManifest(trel_test::readFile(dir / "gen/bundles/bundles.xml")));
    EXPECT_EQ(packaged.catalogue().size(), 1u);
    EXPECT_TRUE(packaged.catalogue().at("PARK_X").local);

    fs::copy_file(dir / "site/STORY_A.zip", dir / "A.tmp");
    // The round trip proves that the tool and the app agree on password and archive format. The
    // record is checked straight after the call, so this call unpacks before it returns.
    catalogue().unzipBundle("STORY_A", (dir / "A.tmp").c_str());
    EXPECT_TRUE(catalogue().catalogue().at("STORY_A").unpacked);
    // Only the content arrives: bundle.xml describes the bundle to the tool and is not packed.
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("STORY_A")),
              (std::vector<std::string>{"video.mp4"}));
}

TEST_F(BundleToolTest, ASiteMadeWithAKeyIsSignedAndListsEachArchivesDigestAndSize) {
    std::string out;
    const fs::path key = dir / "publisher.key";
    ASSERT_EQ(trel_test::run(trel_test::bundleTool() + " keygen " + trel_test::quoted(key), &out), 0) << out;
    // Exactly owner read and write, with no bit for group or others; the mask leaves out the
    // special bits.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(out.find(trel_test::readFile(key)), std::string::npos) << "the private key is never printed";
    EXPECT_NE(trel_test::run(trel_test::bundleTool() + " keygen " + trel_test::quoted(key), &out), 0)
        << "a key is never replaced";
    ASSERT_EQ(site(&out, " --key " + trel_test::quoted(key) + " --manifest-version 41"), 0) << out;

    // keygen writes the public half beside the private key, under the same name with .pub added.
    std::string publicKey = trel_test::readFile(dir / "publisher.key.pub");
    publicKey.pop_back();  // the newline
    const std::string manifest = trel_test::readFile(dir / "site/bundles.xml");
    const auto checked = content_signature::verify(publicKey, manifest);
    EXPECT_EQ(checked.verdict, content_signature::Verdict::Valid);
    EXPECT_NE(manifest.find("<bundles version=\"41\">"), std::string::npos) << manifest;
    for (const char* file : {"STORY_A.zip", "parkx.zip"}) {
        SCOPED_TRACE(file);
        const fs::path archive = dir / "site" / file;
        // This is the size of the zip itself, what a download transfers, and is separate from the
        // uncompressedSize checked in the test above.
        EXPECT_NE(manifest.find("<archiveSize>" + std::to_string(fs::file_size(archive)) + "</archiveSize>"),
                  std::string::npos);
        EXPECT_NE(manifest.find("<sha256>" + *content_signature::sha256OfFile(archive.string()) + "</sha256>"),
                  std::string::npos);
    }
    // The packaged manifest ships inside the app: no signature, no digests.
    const std::string packaged = trel_test::readFile(dir / "gen/bundles/bundles.xml");
    EXPECT_EQ(content_signature::verify(publicKey, packaged).verdict, content_signature::Verdict::Unsigned);
    EXPECT_EQ(packaged.find("sha256"), std::string::npos);
    // Without a key nothing of this is written.
    ASSERT_EQ(site(&out), 0) << out;
    // The run without a key writes over the signed site, so this also shows that no digest
    // survives from the earlier manifest.
    EXPECT_EQ(trel_test::readFile(dir / "site/bundles.xml").find("sha256"), std::string::npos);
}

// The exit codes divide the failures: 2 when the options themselves are wrong, 1 when they are
// well formed but the key file is missing or unreadable as a key.
TEST_F(BundleToolTest, SigningOptionsAreChecked) {
    std::string out;
    EXPECT_EQ(site(&out, " --manifest-version 3"), 2) << "a version without a key";
    trel_test::writeFile(dir / "not.key", "not a key");
    EXPECT_EQ(site(&out, " --key " + trel_test::quoted(dir / "not.key")), 1);
    EXPECT_EQ(site(&out, " --key " + trel_test::quoted(dir / "missing.key")), 1);
    // A real key is made so that the version is the only thing left to object to in the next two
    // runs.
    ASSERT_EQ(trel_test::run(trel_test::bundleTool() + " keygen " + trel_test::quoted(dir / "k"), &out), 0);
    EXPECT_EQ(site(&out, " --key " + trel_test::quoted(dir / "k") + " --manifest-version 0"), 2);
    EXPECT_EQ(site(&out, " --key " + trel_test::quoted(dir / "k") + " --manifest-version x"), 2);
}

TEST_F(BundleToolTest, SiteReplacesItsOwnOutputButNoOtherDirectory) {
    std::string out;
    ASSERT_EQ(site(&out), 0) << out;
    fs::remove_all(content / "PARK_X");
    ASSERT_EQ(site(&out), 0) << out;
    // Rebuilding drops archives of bundles that have left the content tree, instead of adding to
    // the old output.
    EXPECT_FALSE(fs::exists(dir / "site/parkx.zip"));
    trel_test::writeFile(dir / "mine/keep.txt", "k");
    // Written out because site() fixes the output directory. Here it already holds a file the tool
    // did not make, and the run must stop before touching it.
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " site " + trel_test::quoted(content) + " --site " +
                             trel_test::quoted(dir / "mine") + " --assets " + trel_test::quoted(dir / "gen") +
                             " --password x", &out), 1);
    EXPECT_NE(out.find("refusing"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "mine/keep.txt"));
}

TEST_F(BundleToolTest, BadSourcesFailWithAMessage) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"STORY_A/bundle.xml", "<bundle ship=\"cloud\"/>", "ship must be"},
        {"STORY_A/bundle.xml", "<bundle><file>../x.zip</file></bundle>", "<file> must be a plain file name"},
        {"STORY_A/bundle.xml", "<bundle", "not a <bundle> document"},
        {"PARK_X/bundle.xml", "<bundle stream=\"true\"/>", "stream needs"},
    };
    // Each case breaks one file and puts it back afterwards, so every run has a single fault and
    // the message can only come from that one.
    for (const Case& c : cases) {
        const std::string good = trel_test::readFile(content / c.file);
        trel_test::writeFile(content / c.file, c.text);
        std::string out;
        EXPECT_EQ(site(&out), 1) << c.text;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        trel_test::writeFile(content / c.file, good);
    }
}

TEST_F(BundleToolTest, PackUsageErrorsExitWithTwo) {
    std::string out;
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " pack " + trel_test::quoted(content), &out), 2);
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " pack a b", &out), 2);  // no password
    // The command line is complete here and only the source directory is missing, hence 1 and not
    // 2.
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " pack /nonexistent " + trel_test::quoted(dir / "o.zip") +
                             " --password p", &out), 1);
    EXPECT_EQ(trel_test::run(trel_test::bundleTool() + " frobnicate", &out), 2);
}

TEST_F(BundleToolTest, FailedPackKeepsTheEarlierArchiveAndLeavesNoBrokenOne) {
    // The archive gets a directory of its own, so listing that directory later reveals temporary
    // files left behind by a failed run.
    const fs::path out = dir / "out/park.zip";
    trel_test::pack(content / "PARK_X", out);
    const std::string good = trel_test::readFile(out);
    // An entry name the app refuses, sorted after a good entry: the pack fails half way.
    trel_test::writeFile(content / "PARK_X/games/z\\bad.xml", "<config/>");
    std::string output;
    EXPECT_EQ(
        trel_test::run(trel_test::bundleTool() + " pack " + trel_test::quoted(content / "PARK_X") +
                           " " + trel_test::quoted(out) + " --password p",
                       &output),
        1);
    EXPECT_NE(output.find("entry name not allowed"), std::string::npos) << output;
    // Byte for byte the earlier archive, although the failing run had already accepted
    // games/a.xml.
    EXPECT_EQ(trel_test::readFile(out), good);
    EXPECT_EQ(trel_test::filesBelow(dir / "out"), (std::vector<std::string>{"park.zip"}));
    // Without an earlier archive, nothing is left at the path.
    fs::remove(out);
    EXPECT_EQ(
        trel_test::run(trel_test::bundleTool() + " pack " + trel_test::quoted(content / "PARK_X") +
                           " " + trel_test::quoted(out) + " --password p",
                       &output),
        1);
    EXPECT_TRUE(trel_test::filesBelow(dir / "out").empty());
}

}  // namespace
