/*
 * Checks which unpacked bundles are removed when the cache outgrows its limit, and in which order
 * automatic downloads are requested. Tests put records straight into the catalogue, call the
 * trimming or autoload entry point, and read the outcome from the record flags, the folders on
 * disk and the analytics events the fake platform collected. No archive is downloaded or unpacked:
 * tests set the flags that a finished or failed job would leave. The two halves meet in
 * checkAutoload, which trims once no automatic download is left to request.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Classes/bundles/MediaBundles.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

class CachePolicyTest : public SystemTest {
protected:
    // Stores a record, replacing one with the same id, and answers a reference to the stored one,
    // so a test can set further fields in the same statement. An unpacked bundle also gets a real
    // folder, letting tests see whether removal reaches the disk; the file's true size plays no
    // part, only `size` does.
    BundleInfo& add(const std::string& id, int32_t size, int32_t lastUsed, bool unpacked = true) {
        BundleInfo b;
        b.id = id;
        b.file = id + ".zip";
        b.uncompressedSize = size;
        b.lastUsed = lastUsed;
        b.unpacked = unpacked;
        if (unpacked)
            trel_test::writeFile(trel_test::bundlePaths().bundlePath(id) + "/video.mp4", "v");
        return catalogue().catalogue().record(id) = b;
    }
    // The ids of removed bundles in order of removal, read from the event names; 20 is the length
    // of the prefix "MediaBundles:Remove:". Events pile up over a test, so a second trim adds to
    // the first one's list.
    std::vector<std::string> removed() {
        std::vector<std::string> ids;
        for (const auto& e : platform->events())
            if (e.kind == "design" && e.name.rfind("MediaBundles:Remove:", 0) == 0) ids.push_back(e.name.substr(20));
        return ids;
    }
    // The cache total reported before each removal, in order. A trim that finds nothing to remove
    // adds no entry.
    std::vector<double> trimTotals() {
        std::vector<double> totals;
        for (const auto& e : platform->eventsOf("design", "MediaBundles:ReduceCache")) totals.push_back(e.value);
        return totals;
    }
};

// The total starts at 180 against a limit of 100. B (last used 5) goes, leaving 120, then A (10),
// leaving 60, which fits. C was used longest ago but is autoload, so it is passed over.
TEST_F(CachePolicyTest, LeastRecentlyUsedGoFirstAndAutoloadCannotReplaceTheCandidate) {
    catalogue().catalogue().setCacheLimit(100);
    add("A", 60, 10);
    add("B", 60, 5);
    add("C", 60, 1).autoload = true;
    catalogue().reduceCacheIfNeeded();
    EXPECT_EQ(removed(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(trimTotals(), (std::vector<double>{180, 120}));
    EXPECT_TRUE(catalogue().catalogue().record("C").unpacked);
    // Only unpacked bundles count: the records of A and B remain in the catalogue but add nothing.
    EXPECT_EQ(CachePolicy(catalogue().catalogue()).totalSize(), 60);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("A")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("B")));
    const auto track = platform->eventsOf("track", "MediaBundles");
    EXPECT_EQ(track.front().text, "reduceCache|");
}

// The parks ship as local bundles and a game opens its park's bundle: a local bundle neither
// replaces the candidate nor is one, even when it sorts first and was used longest ago.
TEST_F(CachePolicyTest, LocalBundleIsNeverEvictedNorReplacesTheCandidate) {
    catalogue().catalogue().setCacheLimit(70);
    add("A", 60, 1).local = true;
    add("B", 60, 9);
    add("C", 60, 0).local = true;
    add("D", 60, 5);
    catalogue().reduceCacheIfNeeded();
    // From 240 the trim removes D (5) and then B (9). The 120 left is still above 70, but both
    // remaining bundles are local, so it ends over the limit.
    EXPECT_EQ(removed(), (std::vector<std::string>{"D", "B"}));
    EXPECT_TRUE(catalogue().catalogue().record("A").unpacked);
    EXPECT_TRUE(catalogue().catalogue().record("C").unpacked);
}

// The total of 120 is far above 10 and no bundle may go. The trim has to give up at once instead
// of looping until the total fits.
TEST_F(CachePolicyTest, OnlyLocalAndAutoloadBundlesLeftMeansTheTrimRemovesNothing) {
    catalogue().catalogue().setCacheLimit(10);
    add("PARK", 60, 1).local = true;
    add("AUTO", 60, 2).autoload = true;
    catalogue().reduceCacheIfNeeded();
    EXPECT_TRUE(removed().empty());
    EXPECT_TRUE(trimTotals().empty());
    EXPECT_TRUE(catalogue().catalogue().record("PARK").unpacked);
    EXPECT_TRUE(catalogue().catalogue().record("AUTO").unpacked);
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("PARK")));
}

// Y is added first, so the choice follows the id and not the order of adding. Removing X brings
// the total from 20 to 10, and a total equal to the limit is allowed, so Y stays.
TEST_F(CachePolicyTest, EqualLastUsedEvictsTheSmallerId) {
    catalogue().catalogue().setCacheLimit(10);
    add("Y", 10, 5);
    add("X", 10, 5);
    catalogue().reduceCacheIfNeeded();
    EXPECT_EQ(removed(), (std::vector<std::string>{"X"}));
}

// With limit 0 a total of 0 is not over it, so A stays. Once B raises the total to 20 against 10,
// A goes first as the older one; that frees nothing, so B must follow.
TEST_F(CachePolicyTest, SizeZeroNeverTrimsButCanBeTheVictim) {
    catalogue().catalogue().setCacheLimit(0);
    add("A", 0, 1);
    catalogue().reduceCacheIfNeeded();
    EXPECT_TRUE(removed().empty());
    catalogue().catalogue().setCacheLimit(10);
    add("B", 20, 9);
    catalogue().reduceCacheIfNeeded();
    EXPECT_EQ(removed(), (std::vector<std::string>{"A", "B"}));
}

// Even an empty cache totals 0, which is above -1, so the total can never satisfy this limit. The
// trim must end because no candidate is left.
TEST_F(CachePolicyTest, NegativeLimitStopsWhenNothingIsUnpacked) {
    catalogue().catalogue().setCacheLimit(-1);
    add("A", 0, 1);
    catalogue().reduceCacheIfNeeded();
    EXPECT_EQ(removed(), (std::vector<std::string>{"A"}));
}

// The true sum is 4294967294, which as a 32-bit value would be -2 and look well below the limit.
// The total stops at INT32_MAX instead, and after A has gone B alone is still over 100.
TEST_F(CachePolicyTest, HugeSizesDoNotWrapTheTotal) {
    catalogue().catalogue().setCacheLimit(100);
    add("A", INT32_MAX, 1);
    add("B", INT32_MAX, 2);
    EXPECT_EQ(CachePolicy(catalogue().catalogue()).totalSize(), INT32_MAX);
    catalogue().reduceCacheIfNeeded();
    EXPECT_EQ(removed(), (std::vector<std::string>{"A", "B"}));
}

// Removal clears `unpacked` and deletes the content but keeps the record, so the bundle can still
// be streamed or downloaded again.
TEST_F(CachePolicyTest, RemoveBundleKeepsTheRecordAndSavesTheIndex) {
    add("A", 10, 42).online = "a.mp4";
    catalogue().removeBundle("A");
    catalogue().removeBundle("UNKNOWN");
    ASSERT_EQ(catalogue().catalogue().count("A"), 1u);
    EXPECT_FALSE(catalogue().catalogue().record("A").unpacked);
    EXPECT_EQ(catalogue().catalogue().record("A").lastUsed, 42);
    // The record has an online address, but without a connection that does not count as having the
    // bundle.
    EXPECT_FALSE(catalogue().haveBundle("A"));
    platform->connected = true;
    EXPECT_TRUE(catalogue().haveBundle("A"));  // streamable
    const auto events = platform->eventsOf("design", "MediaBundles:Remove:A");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 10);
    // A fresh object knows only what was saved, so finding A there as not unpacked shows that
    // removeBundle wrote the index.
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_FALSE(reloaded.catalogue().at("A").unpacked);
}

// The record says nothing is unpacked, yet a folder exists, as after an interrupted unpacking.
// Cleaning up by the flag alone would leave that folder behind for good.
TEST_F(CachePolicyTest, RemoveOldBundlesRemovesTheDirectoryOfADroppedBundleNotMarkedUnpacked) {
    add("GONE", 10, 1, false);
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("GONE") + "/left.txt", "x");
    // No manifest is loaded after the marking, so nothing claims the bundle again and it counts as
    // dropped.
    catalogue().catalogue().markAllForRemove();
    catalogue().removeOldBundles();
    EXPECT_TRUE(catalogue().catalogue().empty());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("GONE")));
    EXPECT_TRUE(platform->events().empty());  // no event, no index write
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundleInfoFile()));
}

// The order is Q, R, P: higher priority first, and the smaller id when priorities are equal. Each
// call requests at most one bundle, so the next starts only when checkAutoload is called after the
// previous one has finished.
TEST_F(CachePolicyTest, AutoloadRunsOneAtATimeInPriorityOrderThenTrims) {
    catalogue().catalogue().setCacheLimit(15);
    add("P", 10, 0, false).priority = 1;
    add("Q", 10, 0, false).priority = 5;
    add("R", 10, 0, false).priority = 5;
    for (const char* id : {"P", "Q", "R"}) catalogue().catalogue().record(id).autoload = true;
    add("OLD", 10, 0);  // the one the final trim may evict: autoload bundles stay
    const auto requested = [&] {
        std::vector<std::string> ids;
        for (const std::string& id : catalogue().catalogue().ids()) {
            const BundleInfo& b = catalogue().catalogue().at(id);
            if (b.downloadRequested) ids.push_back(id);
        }
        return ids;
    };
    const auto finish = [&](const char* id) {  // as a finished unpacking leaves the record
        auto& b = catalogue().catalogue().record(id);
        b.unpacked = true;
        b.downloadRequested = false;
        // Gives P, Q and R the values 4, 5 and 6, all later than OLD's 0.
        b.lastUsed = static_cast<int32_t>(catalogue().catalogue().size()) + (id[0] - 'P');
    };

    catalogue().checkAutoload();
    EXPECT_EQ(requested(), (std::vector<std::string>{"Q"}));
    catalogue().checkAutoload();  // Q is still running: nothing else happens
    EXPECT_EQ(requested(), (std::vector<std::string>{"Q"}));
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Download:Q").size(), 1u);
    finish("Q");
    catalogue().checkAutoload();
    EXPECT_EQ(requested(), (std::vector<std::string>{"R"}));
    finish("R");
    catalogue().checkAutoload();
    EXPECT_EQ(requested(), (std::vector<std::string>{"P"}));
    finish("P");
    EXPECT_TRUE(trimTotals().empty());
    catalogue().checkAutoload();
    EXPECT_TRUE(requested().empty());
    // One trim step, from 40 with a limit of 15. Removing OLD leaves 30, still too much, but the
    // rest are autoload bundles and stay.
    EXPECT_EQ(trimTotals(), (std::vector<double>{40}));
    EXPECT_EQ(removed(), (std::vector<std::string>{"OLD"}));
}

// checkAutoload with P, Q (autoload, priorities 5 and 1) and a failure of P: Q comes next,
// and P is not asked for again in this run.
TEST_F(CachePolicyTest, AutoloadPassesOverABundleThatFailedInThisRun) {
    add("P", 10, 0, false).priority = 5;
    add("Q", 10, 0, false).priority = 1;
    for (const char* id : {"P", "Q"}) catalogue().catalogue().record(id).autoload = true;
    const auto downloads = [&](const std::string& id) {
        return platform->eventsOf("design", "MediaBundles:Download:" + id).size();
    };
    struct Case {
        const char* name;
        std::function<void()> failP;
    };
    // The two failures leave different records: a failed unpacking clears downloadRequested, while
    // a failed download leaves it set. P must be passed over in both.
    const Case cases[] = {
        {"unpack failed",
         [&] {  // as a failed unpacking leaves the record
             catalogue().catalogue().record("P").downloadRequested = false;
         }},
        {"download failed", [&] { trel_test::response(catalogue()).downloadFailed("P"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform->clearEvents();
        // Both cases share the records, so the request and failure flags are cleared here; with
        // the events cleared too, each case counts from zero.
        for (const char* id : {"P", "Q"}) {
            auto& b = catalogue().catalogue().record(id);
            b.downloadRequested = b.autoRequested = b.downloadFailed = false;
        }
        catalogue().checkAutoload();
        EXPECT_EQ(downloads("P"), 1u);
        c.failP();
        catalogue().checkAutoload();
        // In the download case the failure report may already have requested Q, so the count also
        // shows that checkAutoload did not ask a second time.
        EXPECT_EQ(downloads("Q"), 1u);
        catalogue().catalogue().record("Q").unpacked = true;
        catalogue().catalogue().record("Q").downloadRequested = false;
        // Q is done and P is still not unpacked, which would make P the obvious next choice. Two
        // calls make sure it is not asked for again.
        catalogue().checkAutoload();
        catalogue().checkAutoload();
        EXPECT_EQ(downloads("P"), 1u);
        EXPECT_EQ(downloads("Q"), 1u);
        catalogue().catalogue().record("Q").unpacked = false;
    }
}

TEST_F(CachePolicyTest, FailedDownloadIsFollowedByTheNextAutomaticDownload) {
    add("P", 10, 0, false).priority = 5;
    add("Q", 10, 0, false).priority = 1;
    for (const char* id : {"P", "Q"}) catalogue().catalogue().record(id).autoload = true;
    catalogue().checkAutoload();
    trel_test::response(catalogue()).downloadFailed("P");  // what the server access reports
    // checkAutoload is not called after the failure: the failure report itself has to move on to
    // Q, or one bad download would hold up the rest.
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Download:Q").size(), 1u);
    EXPECT_TRUE(
        catalogue().catalogue().record("P").downloadRequested);  // a tap in this run asks nothing
}

// Without a memory of what was already requested, a removed autoload bundle would look like one
// never fetched, and would be downloaded again at each check.
TEST_F(CachePolicyTest, EvictedBundleIsNotRequestedAutomaticallyAgainInTheSameRun) {
    catalogue().catalogue().setCacheLimit(5);
    add("V", 10, 0, false).autoload = true;
    catalogue().checkAutoload();
    auto& v = catalogue().catalogue().record("V");
    v.unpacked = true;  // unpacked, then removed behind the autoload rule's back
    v.downloadRequested = false;
    catalogue().removeBundle("V");
    catalogue().checkAutoload();
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Download:V").size(), 1u);
}

// The second call finds the request already pending and sends nothing, and an unknown id leaves no
// event either, so the single tracked entry is A's, with its size as the value.
TEST_F(CachePolicyTest, DownloadBundleTwiceSendsOneRequest) {
    add("A", 10, 0, false);
    catalogue().downloadBundle("A");
    catalogue().downloadBundle("A");
    catalogue().downloadBundle("UNKNOWN");
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Download:A").size(), 1u);
    const auto track = platform->eventsOf("track", "MediaBundles");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0].text, "download|A");
    EXPECT_EQ(track[0].value, 10);
}

}  // namespace
