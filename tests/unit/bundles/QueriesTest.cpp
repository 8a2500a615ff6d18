/*
 * Checks the questions that can be asked about bundles once they are in the catalogue: whether one
 * can be shown, where its video and thumbnail are, and which ids have a given type. Entries are
 * placed straight into the catalogue and the platform's connection flag is switched, so no
 * manifest or download takes part. Several tests also ask about an unknown id, which must give an
 * empty or false answer and must not create an entry. The last two cover the time stamp of a used
 * bundle and the passing of progress to the listener.
 */
#include <gtest/gtest.h>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;

class QueriesTest : public SystemTest {
protected:
    // Returns the entry inside the catalogue, not a copy, so a test can go on to set its type or
    // attributes. An entry with the same id is overwritten.
    BundleInfo& add(const std::string& id, const std::string& online = "", bool unpacked = false) {
        BundleInfo b;
        b.id = id;
        b.file = id + ".zip";
        b.online = online;
        b.unpacked = unpacked;
        return catalogue().catalogue().record(id) = b;
    }
};

TEST_F(QueriesTest, HaveBundleOnlineAndOffline) {
    add("PACKED", "", true);
    add("STREAM", "v.mp4");
    add("NEITHER");
    struct Case {
        bool online;
        const char* id;
        bool have;
    };
    // An unpacked bundle is available in both states, one with an online address just while
    // connected, and one with neither in no state.
    for (const Case c : {Case{false, "PACKED", true}, Case{false, "STREAM", false}, Case{false, "NEITHER", false},
                         Case{true, "PACKED", true}, Case{true, "STREAM", true}, Case{true, "NEITHER", false},
                         Case{true, "UNKNOWN", false}}) {
        platform->connected = c.online;
        EXPECT_EQ(catalogue().haveBundle(c.id), c.have) << c.id << " online " << c.online;
    }
    // Asking about an unknown id must not insert it, as a lookup with a map's operator[] would.
    EXPECT_EQ(catalogue().catalogue().count("UNKNOWN"), 0u);
}

TEST_F(QueriesTest, BundleVideoFileStreamsOnlyWhileOnlineAndNotUnpacked) {
    const std::string site = Config::getString("BundlesSite");
    add("REL", "videos/r.mp4");
    add("ABS", "https://cdn.invalid/a.mp4");
    add("SLASH", "/s.mp4");
    add("PACKED", "videos/p.mp4", true);
    platform->connected = true;
    // A relative address is appended to the site with a slash and a full URL is left alone. The
    // slash is added even when the address begins with one, hence the double slash for SLASH.
    EXPECT_EQ(catalogue().bundleVideoFile("REL"), site + "/videos/r.mp4");
    EXPECT_EQ(catalogue().bundleVideoFile("ABS"), "https://cdn.invalid/a.mp4");
    EXPECT_EQ(catalogue().bundleVideoFile("SLASH"), site + "//s.mp4");
    // Being unpacked takes precedence over the online address, even while connected.
    EXPECT_EQ(catalogue().bundleVideoFile("PACKED"),
              trel_test::bundlePaths().bundlePath("PACKED") + "/video.mp4");
    platform->connected = false;
    // Offline, the local path is returned although REL is not unpacked, so a path is no proof that
    // the file exists.
    EXPECT_EQ(catalogue().bundleVideoFile("REL"),
              trel_test::bundlePaths().bundlePath("REL") + "/video.mp4");
    EXPECT_EQ(catalogue().bundleVideoFile("UNKNOWN"), "");
}

TEST_F(QueriesTest, BundlePathAndIndexFileAreBelowTheWritableDirectory) {
    EXPECT_EQ(trel_test::bundlePaths().bundlePath("X"), writablePath() + "/bundles/X");
    EXPECT_EQ(trel_test::bundlePaths().bundleInfoFile(), writablePath() + "/bundles.data");
}

TEST_F(QueriesTest, ThumbnailLivesInAnotherBundle) {
    add("THUMBS");
    auto& story = add("STORY");
    story.attributes = {{"thumbBundle", "THUMBS"}, {"thumbFile", "story.png"}};
    // Two incomplete references: ORPHAN names a bundle that is not in the catalogue, and HALF
    // names a bundle but no file.
    auto& orphan = add("ORPHAN");
    orphan.attributes = {{"thumbBundle", "NOPE"}, {"thumbFile", "o.png"}};
    auto& half = add("HALF");
    half.attributes = {{"thumbBundle", "THUMBS"}};

    // The path depends on the attributes and on THUMBS being known, not on its being unpacked;
    // haveBundleThumb answers that second question.
    EXPECT_EQ(catalogue().bundleThumbFile("STORY"),
              trel_test::bundlePaths().bundlePath("THUMBS") + "/story.png");
    EXPECT_FALSE(catalogue().catalogue().haveBundleThumb("STORY"));
    catalogue().catalogue().record("THUMBS").unpacked = true;
    EXPECT_TRUE(catalogue().catalogue().haveBundleThumb("STORY"));
    EXPECT_EQ(catalogue().bundleThumbFile("ORPHAN"), "");
    EXPECT_FALSE(catalogue().catalogue().haveBundleThumb("ORPHAN"));
    EXPECT_EQ(catalogue().bundleThumbFile("HALF"), "");
    EXPECT_EQ(catalogue().bundleThumbFile("UNKNOWN"), "");
    EXPECT_FALSE(catalogue().catalogue().haveBundleThumb("UNKNOWN"));
}

TEST_F(QueriesTest, BundlesByTypeAreInByteOrder) {
    // Added out of order on purpose. Byte order puts capitals before small letters and a prefix
    // before the longer name, so "C" comes before "a", and "a" before "ab".
    for (const char* id : {"b", "B", "ab", "a", "C"}) add(id).type = "video";
    add("clip1").type = "clip";
    EXPECT_EQ(catalogue().catalogue().getBundlesByType("video"),
              (std::vector<std::string>{"B", "C", "a", "ab", "b"}));
    EXPECT_EQ(catalogue().catalogue().getBundlesByType("clip"),
              (std::vector<std::string>{"clip1"}));
    // The type is compared with regard to case.
    EXPECT_TRUE(catalogue().catalogue().getBundlesByType("Video").empty());
}

TEST_F(QueriesTest, AttributesTitleAndTypeOfUnknownIdsAreEmpty) {
    add("A").attributes = {{"title", "Tea"}};
    EXPECT_EQ(catalogue().catalogue().bundleTitle("A"), "Tea");
    EXPECT_EQ(catalogue().catalogue().bundleSubtitle("A"), "");
    // An unknown id reads as empty text, the same as a missing attribute of a known bundle; the
    // size check below shows that no entry was made for Z.
    EXPECT_EQ(catalogue().catalogue().getBundleAttribute("Z", "title"), "");
    EXPECT_EQ(catalogue().catalogue().bundleType("Z"), "");
    EXPECT_EQ(catalogue().catalogue().size(), 1u);
}

TEST_F(QueriesTest, UsedBundleStampsTheTimeWithoutWritingTheIndex) {
    add("A");
    catalogue().usedBundle("A");
    catalogue().usedBundle("UNKNOWN");
    // The stamp is in seconds since the epoch; five seconds of tolerance cover a slow run.
    EXPECT_NEAR(catalogue().catalogue().record("A").lastUsed,
                static_cast<double>(std::time(nullptr)), 5);
    EXPECT_EQ(catalogue().catalogue().size(), 1u);
    // The new time stays in memory here, so using a bundle does not cost a write of the index.
    EXPECT_FALSE(std::filesystem::exists(trel_test::bundlePaths().bundleInfoFile()));
}

TEST_F(QueriesTest, DownloadUpdateReachesTheListenerWithTheType) {
    add("A").type = "clip";
    trel_test::RecordingListener listener;
    trel_test::response(catalogue()).downloadUpdate("A", 0.5f);  // no listener: dropped
    catalogue().setListener(&listener);
    trel_test::response(catalogue()).downloadUpdate("A", 0.25f);
    trel_test::response(catalogue()).downloadUpdate("GONE", 0.5f);
    // Of the three updates one arrives: the first had no listener and the last names an unknown
    // bundle. The value 0.25 tells which one it was, and it is exact in a float, so it can be
    // compared directly.
    ASSERT_EQ(listener.notices.size(), 1u);
    EXPECT_EQ(listener.notices[0].type, "clip");
    EXPECT_EQ(listener.notices[0].progress, 0.25f);
}

}  // namespace
