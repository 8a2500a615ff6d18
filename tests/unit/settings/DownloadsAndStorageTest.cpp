/*
 * Tests how the parents' download and storage settings act on bundles: automatic downloads,
 * downloads started by a tap, the cache limit and the removal of what was downloaded. The settings
 * tests change the ParentSettings held by System and then call AppSettings to pass the change on,
 * while the removal tests go through the bundle service or the settings scene. Results are read
 * back from catalogue records, files, the index on disk, scene labels and the platform's log.
 * Since the settings live in a singleton shared by the tests, the fixture puts the defaults back
 * before and after each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/app/AppBundles.h"
#include "Classes/app/AppSettings.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/SettingsScene.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/scenes/VideoListHelper.h"
#include "Classes/scenes/VideoPlayerScene.h"
#include "Classes/system/System.h"
#include "Classes/ui/DownloadMark.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/base/Ref.h"
#include "engine/render/Label.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

// The app's bundle service talks to a port where nothing listens (SceneFixture); the automatic
// path's test has a service of its own over the test server.
class Downloads : public SceneFixture {
protected:
    // The base fixture comes up first. Assigning the defaults changes only the stored values, so
    // apply() follows to carry them to the parts that use them.
    void SetUp() override {
        SceneFixture::SetUp();
        System::getInstance()->parentSettings = ParentSettings();
        AppSettings::apply();
    }
    // The test's own service goes first, while the server it talks to and the base fixture still
    // stand. The defaults are applied before the base is torn down, so no choice made here leaks
    // into the next test.
    void TearDown() override {
        own.reset();
        System::getInstance()->parentSettings = ParentSettings();
        AppSettings::apply();
        SceneFixture::TearDown();
    }
    // Gives the app's bundle service, not the one in `own`. Its records are one step further,
    // hence catalogue().catalogue() in the tests.
    static MediaBundles& catalogue() { return *AppBundles::get(); }
    static ParentSettings& settings() { return System::getInstance()->parentSettings; }
    /// A started service of its own over the test server, its start-up worker finished.
    MediaBundles& ownService() {
        // The "/site" prefix here is the one requested() looks for in the server's list of
        // targets.
        own = trel_test::newBundles(server.url("/site"));
        own->start();
        // Waiting for the start-up worker keeps its work from mixing with what a test does next. A
        // timeout is reported as a failure, but the service is still returned.
        EXPECT_TRUE(stepUntil([this] { return own->finishedStart(); }, 60));
        return *own;
    }
    /// Frames and real time (bounded) until `done`.
    static bool stepUntil(const std::function<bool()>& done, double seconds = 10) {
        // With a condition that is always false this becomes a fixed wait: stepUntil([] { return
        // false; }, 0.5) runs frames for half a second and returns false. The tests use that to
        // give an unwanted request time to show up before they check that there was none.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more after the loop, so a condition met during the last frame still counts
        // although the time is up.
        return done();
    }
    bool requested(const std::string& file) const {
        // Compares only the start of the target, so anything after the file name, such as a query,
        // does not matter.
        for (const std::string& target : server.requests())
            if (target.rfind("/site/" + file, 0) == 0) return true;
        return false;
    }
    /// A bundle on the device: a record and a directory with `size` bytes in it.
    static void onDevice(const std::string& id, const std::string& type, int32_t size,
                         bool local = false) {
        addBundle(id, type, id, true);
        BundleInfo& info = catalogue().catalogue().record(id);
        // Equal to the number of bytes written below. The removal test relies on this when it
        // compares the kept files with their records.
        info.uncompressedSize = size;
        // Marks a bundle as shipped with the app: it is left out of downloadedSizes() and survives
        // removeDownloads().
        info.local = local;
        const std::string directory = trel_test::bundlePaths().bundlePath(id);
        fs::create_directories(directory);
        std::ofstream(directory + "/video.mp4", std::ios::binary) << std::string(size, 'v');
    }
    /// A request for the archive of `id` left for the app's server access (and, nothing
    /// listening there, failed).
    bool askedOfTheServer(const std::string& id) {
        // Both entries are needed: the first shows that the download of this bundle was started,
        // the second that a request went as far as the server access and failed there.
        return !platform().logStartingWith("design MediaBundles:Download:" + id).empty() &&
               !platform().logStartingWith("quality HttpBundleAccess:bundleDownloadError").empty();
    }

    // Declared before `own`, so it is destroyed after it, and the service never outlives the
    // server it uses.
    trel_test::TestHttpServer server;
    std::unique_ptr<MediaBundles> own;
};

TEST_F(Downloads, AutomaticDownloadsOffReachNoServerUntilTurnedOnAgain) {
    MediaBundles& bundles = ownService();
    // The test needs only the request itself, which the server records whatever it answers. With a
    // 404 no archive has to be supplied.
    server.serve("/site/story_auto.zip", {.status = 404});
    settings().autoDownloads = false;
    // Applied to the service passed in, because this test watches its own service and not the
    // app's.
    AppSettings::applyDownloads(settings(), bundles);

    trel_test::response(bundles).parseManifest(
        "<bundles><bundle id=\"story_auto\"><file>story_auto.zip</file><type>video</type>"
        "<autoload>true</autoload><uncompressedSize>1000</uncompressedSize></bundle></bundles>");
    // The automatic path ran (a merge, then checkAutoload): nothing was asked for.
    stepUntil([] { return false; }, 0.5);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(bundles.catalogue().at("story_auto").downloadRequested);
    // Asking directly must be held back as well, not just the check that follows a merge.
    bundles.checkAutoload();
    stepUntil([] { return false; }, 0.2);
    EXPECT_TRUE(server.requests().empty());

    // On again: what was pending goes on at once.
    settings().autoDownloads = true;
    AppSettings::applyDownloads(settings(), bundles);
    // The test does not call checkAutoload() again, so the request has to come out of
    // applyDownloads() itself.
    EXPECT_TRUE(stepUntil([&] { return requested("story_auto.zip"); }));
}

TEST_F(Downloads, ATapDownloadsOnlyWhenTheParentsAllowIt) {
    // With a connection reported, the refusal below can come only from the parents' setting.
    platform().connected = true;
    addBundle("story_tap", "video", "Tap");
    VideoListHelper helper;
    // The RefPtr keeps the entry alive for both taps, so the same entry is first refused and then
    // accepted.
    engine::RefPtr<VideoListHelper::VideoDataT> entry(
        VideoListHelper::VideoDataT::create("", "story_tap"));

    settings().tapDownloads = false;
    AppSettings::apply();
    // A refused tap returns false, leaves the record without a download request and writes exactly
    // one log entry.
    EXPECT_FALSE(helper.playMediaFromVideoData(entry.get(), "Video"));
    EXPECT_FALSE(catalogue().catalogue().at("story_tap").downloadRequested);
    EXPECT_EQ(platform().logStartingWith("design Video:downloadsOff:story_tap").size(), 1u);
    // A request might start some frames after the tap, so its absence is checked only after 0.3 s.
    stepUntil([] { return false; }, 0.3);
    EXPECT_FALSE(askedOfTheServer("story_tap"));

    settings().tapDownloads = true;
    AppSettings::apply();
    EXPECT_TRUE(helper.playMediaFromVideoData(entry.get(), "Video"));
    EXPECT_TRUE(stepUntil([&] { return askedOfTheServer("story_tap"); }));
}

TEST_F(Downloads, AChosenCacheLimitWinsOverTheManifestsAndTrimsAtOnce) {
    showSplash();
    // The worker must be done before the records are set up, so that it cannot change them or the
    // limit during the test.
    ASSERT_TRUE(waitForStartUpWorker());
    const int32_t MB = 1024 * 1024;
    onDevice("story_big", "video", 60 * MB);
    onDevice("story_bigger", "video", 70 * MB);
    Catalogue& records = catalogue().catalogue();
    // lastUsed decides which bundle goes first. Together they take 130 MB against a limit of 100
    // MB; dropping the one with the lower value, 60 MB, leaves 70 MB, so the second can stay.
    records.record("story_big").lastUsed = 1;
    records.record("story_bigger").lastUsed = 2;
    settings().maxCacheSize = 100 * MB;
    AppSettings::apply();
    EXPECT_EQ(records.cacheLimit(), 100 * MB);
    EXPECT_FALSE(records.record("story_big").unpacked);  // the older one made room
    EXPECT_TRUE(records.record("story_bigger").unpacked);
    // The manifest offers 500 MB, but a limit chosen by the parents must stay at 100 MB when a
    // manifest is loaded later.
    records.loadManifest(
        "<bundles><config><maxCacheSizeMb>500</maxCacheSizeMb></config></bundles>");
    EXPECT_EQ(records.cacheLimit(), 100 * MB);
}

TEST_F(Downloads, ALimitChosenWhileTheStartUpWorkerRunsStandsOnceItHasFinished) {
    const int32_t MB = 1024 * 1024;
    // Held before the splash is shown, so the limit is set while the worker is still busy. The
    // limit must not be lost when the worker's results come in.
    platform().holdWorker(true);
    showSplash();
    settings().maxCacheSize = 100 * MB;
    AppSettings::apply();
    ASSERT_TRUE(waitForStartUpWorker());
    EXPECT_EQ(catalogue().catalogue().cacheLimit(), 100 * MB);
}

TEST_F(Downloads, RemoveDownloadsFreesTheBytesKeepsShippedAndRunningOnesAndUpdatesTheIndex) {
    onDevice("story_down", "video", 3000);
    onDevice("clip_down", "clip", 2000);
    onDevice("PARK_EXTRA", "park", 1000);
    onDevice("story_shipped", "video", 500, true);
    onDevice("story_updating", "video", 400);
    // A pending request protects a bundle from removal, although its 400 bytes still count as
    // downloaded.
    catalogue().catalogue().record("story_updating").downloadRequested = true;
    onDevice("thumbs", "thumbs", 300);  // the lists' pictures are not a download parents see
    // Only a record, with no files. It adds nothing to the sizes and must still be in the index at
    // the end.
    addBundle("story_away", "video", "Away");

    const std::map<std::string, int64_t> before = catalogue().catalogue().downloadedSizes();
    // 3000 + 400: the shipped 500 bytes are left out, those of the bundle being updated are not.
    EXPECT_EQ(before.at("video"), 3400);
    EXPECT_EQ(before.at("clip"), 2000);
    EXPECT_EQ(before.at("park"), 1000);

    // 3000 + 2000 + 1000. The 400 bytes being updated, the shipped 500 and the 300 of the thumbs
    // are not part of the sum.
    EXPECT_EQ(catalogue().removeDownloads(), 6000);
    for (const char* gone : {"story_down", "clip_down", "PARK_EXTRA"}) {
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath(gone))) << gone;
        EXPECT_FALSE(catalogue().haveBundle(gone)) << gone;
        EXPECT_EQ(catalogue().catalogue().count(gone), 1u) << gone;  // it can come back
    }
    for (const char* kept : {"story_shipped", "story_updating", "thumbs"})
        EXPECT_EQ(fs::file_size(trel_test::bundlePaths().bundlePath(kept) + "/video.mp4"),
                  static_cast<uintmax_t>(catalogue().catalogue().record(kept).uncompressedSize))
            << kept;
    EXPECT_EQ(catalogue().catalogue().downloadedSizes().at("video"), 400);

    // The index file on disk says the same.
    const auto data = BundleIndexFile::read(trel_test::bundlePaths().bundleInfoFile());
    ASSERT_TRUE(data.has_value());
    BundleIndexFile::Contents index;
    ASSERT_EQ(BundleIndexFile::decode(*data, index), BundleIndexFile::Status::Ok);
    std::map<std::string, bool> unpacked;
    for (const auto& record : index.records) unpacked[record.info.id] = record.info.unpacked;
    // Comparing the whole map also catches a record that was lost or added, not just a wrong flag.
    EXPECT_EQ(unpacked, (std::map<std::string, bool>{{"PARK_EXTRA", false},
                                                     {"clip_down", false},
                                                     {"story_away", false},
                                                     {"story_down", false},
                                                     {"story_shipped", true},
                                                     {"story_updating", true},
                                                     {"thumbs", true}}));
}

TEST_F(Downloads, TheBackKeyAnswersAnOpenQuestionNoAndOnlyThenLeaves) {
    onDevice("story_down", "video", 3 * 1024 * 1024);
    show(screen::makeScene<SettingsScene>());
    settle();
    auto* settings = screenLayer<SettingsScene>();
    settings->showPage("storage");
    press(settings, "removeCallback", "removeDownloads");
    ASSERT_TRUE(settings->isConfirming());
    // The first back key only closes the question: the scene stays and the bundle is kept. The
    // second one leaves for the parents' scene.
    backKey();
    settle();
    EXPECT_EQ(settledSceneName(), SettingsScene::SCENE_ID);
    EXPECT_FALSE(settings->isConfirming());
    EXPECT_TRUE(catalogue().catalogue().record("story_down").unpacked);
    // The callback must do nothing unless a question is open, or this would delete the download
    // after the answer was no.
    press(settings, "confirmCallback", "confirmYes");  // a late tap on the closed box
    EXPECT_TRUE(catalogue().catalogue().record("story_down").unpacked);
    backKey();
    EXPECT_EQ(settledSceneName(), ForParentsScene::SCENE_ID);
}

TEST_F(Downloads, RemovingOnTheStoragePageAsksFirstAndTheListsMarkThemNotHere) {
    onDevice("story_down", "video", 3 * 1024 * 1024);
    onDevice("story_shipped", "video", 1024 * 1024, true);
    show(screen::makeScene<SettingsScene>());
    settle();
    auto* settings = screenLayer<SettingsScene>();
    settings->showPage("storage");
    // Looks the label up on each call, so the same lambda shows the text before and after the
    // removal. The id must belong to a Label, as the cast result is used unchecked.
    const auto text = [settings](const char* id) {
        return dynamic_cast<engine::Label*>(settings->getBuilder()->getNodeById(id))->getString();
    };
    // 3 * 1024 * 1024 bytes give "3.0 MB"; the shipped megabyte is in neither figure.
    EXPECT_EQ(text("storiesSize"), "3.0 MB");
    EXPECT_EQ(text("totalSize"), "3.0 MB");

    press(settings, "removeCallback", "removeDownloads");
    EXPECT_TRUE(settings->isConfirming());
    // "No" closes the question and removes nothing, so it has to be asked again before "yes" can
    // work.
    press(settings, "confirmCallback", "confirmNo");
    EXPECT_TRUE(catalogue().catalogue().record("story_down").unpacked);
    press(settings, "removeCallback", "removeDownloads");
    press(settings, "confirmCallback", "confirmYes");
    EXPECT_FALSE(catalogue().catalogue().record("story_down").unpacked);
    EXPECT_EQ(text("storiesSize"), "0 MB");

    TrelTransition::changeScene<VideoPlayerScene>();
    settle();
    auto* stories = screenLayer<VideoPlayerScene>();
    // The marks are read once the list has come to rest. The limit of 900 frames keeps a list that
    // never snaps from hanging the test.
    for (int i = 0; i < 900 && !stories->getDragList()->isSnapped(); ++i) frames(1);
    // Items in id order: story_down, story_shipped.
    ASSERT_NE(stories->getMark(1), nullptr);
    EXPECT_EQ(stories->getMark(0)->getState(), DownloadMark::State::None);
    EXPECT_EQ(stories->getMark(1)->getState(), DownloadMark::State::OnDevice);
}

}  // namespace
