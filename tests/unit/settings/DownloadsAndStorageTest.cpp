#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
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
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

class Downloads : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        saved = catalogue().bundleAccess;
        access = engine::RefPtr<HttpBundleAccess>::adopt(
            new HttpBundleAccess(&catalogue(), server.url("/site").c_str()));
        catalogue().bundleAccess = access.get();
        System::getInstance()->parentSettings = ParentSettings();
        System::getInstance()->applyParentSettings();
    }
    void TearDown() override {
        System::getInstance()->parentSettings = ParentSettings();
        System::getInstance()->applyParentSettings();
        catalogue().bundleAccess = saved;
        SceneFixture::TearDown();
    }
    static MediaBundles& catalogue() { return *System::getInstance()->mediaBundles; }
    /// Frames and real time (bounded) until `done`.
    static bool stepUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool requested(const std::string& file) const {
        for (const std::string& target : server.requests())
            if (target.rfind("/site/" + file, 0) == 0) return true;
        return false;
    }
    /// A bundle on the device: a record and a directory with `size` bytes in it.
    static void onDevice(const std::string& id, const std::string& type, int32_t size,
                         bool local = false) {
        addBundle(id, type, id, true);
        MediaBundles::BundleInfo& info = catalogue().bundles[id];
        info.uncompressedSize = size;
        info.local = local;
        fs::create_directories(MediaBundles::bundlePath(id));
        std::ofstream(MediaBundles::bundlePath(id) + "/video.mp4", std::ios::binary)
            << std::string(size, 'v');
    }

    trel_test::TestHttpServer server;
    engine::RefPtr<HttpBundleAccess> access;
    HttpBundleAccess* saved = nullptr;
};

TEST_F(Downloads, AutomaticDownloadsOffReachNoServerUntilTurnedOnAgain) {
    showSplash();
    ASSERT_TRUE(waitForStartUpWorker());
    server.serve("/site/story_auto.zip", {.status = 404});
    System::getInstance()->parentSettings.autoDownloads = false;
    System::getInstance()->applyParentSettings();

    catalogue().parseManifest(
        "<bundles><bundle id=\"story_auto\"><file>story_auto.zip</file><type>video</type>"
        "<autoload>true</autoload><uncompressedSize>1000</uncompressedSize></bundle></bundles>");
    // The automatic path ran (a merge, then checkAutoload): nothing was asked for.
    stepUntil([] { return false; }, 0.5);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(catalogue().bundles.at("story_auto").downloadRequested);
    catalogue().checkAutoload();
    stepUntil([] { return false; }, 0.2);
    EXPECT_TRUE(server.requests().empty());

    // On again: what was pending goes on at once.
    System::getInstance()->parentSettings.autoDownloads = true;
    System::getInstance()->applyParentSettings();
    EXPECT_TRUE(stepUntil([&] { return requested("story_auto.zip"); }));
}

TEST_F(Downloads, ATapDownloadsOnlyWhenTheParentsAllowIt) {
    platform().connected = true;
    addBundle("story_tap", "video", "Tap");
    server.serve("/site/story_tap.zip", {.status = 404});
    VideoListHelper helper;
    engine::RefPtr<VideoListHelper::VideoDataT> entry(
        VideoListHelper::VideoDataT::create("", "story_tap"));

    System::getInstance()->parentSettings.tapDownloads = false;
    System::getInstance()->applyParentSettings();
    EXPECT_FALSE(helper.playMediaFromVideoData(entry.get(), "Video"));
    EXPECT_FALSE(catalogue().bundles.at("story_tap").downloadRequested);
    EXPECT_EQ(platform().logStartingWith("design Video:downloadsOff:story_tap").size(), 1u);
    stepUntil([] { return false; }, 0.3);
    EXPECT_TRUE(server.requests().empty());

    System::getInstance()->parentSettings.tapDownloads = true;
    System::getInstance()->applyParentSettings();
    EXPECT_TRUE(helper.playMediaFromVideoData(entry.get(), "Video"));
    EXPECT_TRUE(stepUntil([&] { return requested("story_tap.zip"); }));
}

TEST_F(Downloads, AChosenCacheLimitWinsOverTheManifestsAndTrimsAtOnce) {
    showSplash();
    ASSERT_TRUE(waitForStartUpWorker());
    const int32_t MB = 1024 * 1024;
    onDevice("story_big", "video", 60 * MB);
    onDevice("story_bigger", "video", 70 * MB);
    catalogue().bundles["story_big"].lastUsed = 1;
    catalogue().bundles["story_bigger"].lastUsed = 2;
    System::getInstance()->parentSettings.maxCacheSize = 100 * MB;
    System::getInstance()->applyParentSettings();
    EXPECT_EQ(catalogue().maxCacheSize, 100 * MB);
    EXPECT_FALSE(catalogue().bundles["story_big"].unpacked);  // the older one made room
    EXPECT_TRUE(catalogue().bundles["story_bigger"].unpacked);
    catalogue().loadManifest(
        "<bundles><config><maxCacheSizeMb>500</maxCacheSizeMb></config></bundles>");
    EXPECT_EQ(catalogue().maxCacheSize, 100 * MB);
}

TEST_F(Downloads, RemoveDownloadsFreesTheBytesKeepsShippedAndRunningOnesAndUpdatesTheIndex) {
    onDevice("story_down", "video", 3000);
    onDevice("clip_down", "clip", 2000);
    onDevice("PARK_EXTRA", "park", 1000);
    onDevice("story_shipped", "video", 500, true);
    onDevice("story_updating", "video", 400);
    catalogue().bundles["story_updating"].downloadRequested = true;
    onDevice("thumbs", "thumbs", 300);  // the lists' pictures are not a download parents see
    addBundle("story_away", "video", "Away");

    const std::map<std::string, int64_t> before = catalogue().downloadedSizes();
    EXPECT_EQ(before.at("video"), 3400);
    EXPECT_EQ(before.at("clip"), 2000);
    EXPECT_EQ(before.at("park"), 1000);

    EXPECT_EQ(catalogue().removeDownloads(), 6000);
    for (const char* gone : {"story_down", "clip_down", "PARK_EXTRA"}) {
        EXPECT_FALSE(fs::exists(MediaBundles::bundlePath(gone))) << gone;
        EXPECT_FALSE(catalogue().haveBundle(gone)) << gone;
        EXPECT_EQ(catalogue().bundles.count(gone), 1u) << gone;  // it can come back
    }
    for (const char* kept : {"story_shipped", "story_updating", "thumbs"})
        EXPECT_EQ(fs::file_size(MediaBundles::bundlePath(kept) + "/video.mp4"),
                  static_cast<uintmax_t>(catalogue().bundles[kept].uncompressedSize))
            << kept;
    EXPECT_EQ(catalogue().downloadedSizes().at("video"), 400);

    // The index file on disk says the same.
    const auto data = BundleIndexFile::read(MediaBundles::bundleInfoFile());
    ASSERT_TRUE(data.has_value());
    BundleIndexFile::Contents index;
    ASSERT_EQ(BundleIndexFile::decode(*data, index), BundleIndexFile::Status::Ok);
    std::map<std::string, bool> unpacked;
    for (const auto& record : index.records) unpacked[record.info.id] = record.info.unpacked;
    EXPECT_EQ(unpacked, (std::map<std::string, bool>{{"PARK_EXTRA", false},
                                                     {"clip_down", false},
                                                     {"story_away", false},
                                                     {"story_down", false},
                                                     {"story_shipped", true},
                                                     {"story_updating", true},
                                                     {"thumbs", true}}));
}

TEST_F(Downloads, RemovingOnTheStoragePageAsksFirstAndTheListsMarkThemNotHere) {
    onDevice("story_down", "video", 3 * 1024 * 1024);
    onDevice("story_shipped", "video", 1024 * 1024, true);
    show(screen::makeScene<SettingsScene>());
    settle();
    auto* settings = screenLayer<SettingsScene>();
    settings->showPage("storage");
    const auto text = [settings](const char* id) {
        return dynamic_cast<engine::Label*>(settings->getBuilder()->getNodeById(id))->getString();
    };
    EXPECT_EQ(text("storiesSize"), "3.0 MB");
    EXPECT_EQ(text("totalSize"), "3.0 MB");

    press(settings, "removeCallback", "removeDownloads");
    EXPECT_TRUE(settings->isConfirming());
    press(settings, "confirmCallback", "confirmNo");
    EXPECT_TRUE(catalogue().bundles["story_down"].unpacked);
    press(settings, "removeCallback", "removeDownloads");
    press(settings, "confirmCallback", "confirmYes");
    EXPECT_FALSE(catalogue().bundles["story_down"].unpacked);
    EXPECT_EQ(text("storiesSize"), "0 MB");

    TrelTransition::changeScene<VideoPlayerScene>();
    settle();
    auto* stories = screenLayer<VideoPlayerScene>();
    for (int i = 0; i < 900 && !stories->getDragList()->isSnapped(); ++i) frames(1);
    // Items in id order: story_down, story_shipped.
    ASSERT_NE(stories->getMark(1), nullptr);
    EXPECT_EQ(stories->getMark(0)->getState(), DownloadMark::State::None);
    EXPECT_EQ(stories->getMark(1)->getState(), DownloadMark::State::OnDevice);
}

}  // namespace
