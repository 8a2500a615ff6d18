/*
 * Checks the video and clip screens, and the helper behind them, by writing catalogue records by
 * hand, stepping a headless scene frame by frame and reading the outcome from the recorded
 * platform lines, the virtual audio log and the node tree. Some tests call VideoListHelper
 * directly; others show a whole screen and press its layout buttons. Records go into the catalogue
 * before helper.init or the screen is made, because the list of stories is built from them then.
 * Screen tests let the drag list come to rest first, since play is ignored while it moves. A test
 * that sets the platform online starts a request that fails at the configured address, and waits
 * for its quality event before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ClipsScene.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/scenes/VideoListHelper.h"
#include "Classes/scenes/VideoPlayerScene.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/DownloadMark.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/DragListItem.h"
#include "Classes/ui/Popup.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "tests/support/BundleService.h"

namespace {

struct NameCase {
    const char* id;
    const char* readable;
};

class ParseName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseName, MakesAReadableName) {
    EXPECT_EQ(VideoListHelper::parseName(GetParam().id), GetParam().readable);
}

// Each piece that an underscore follows gets a capital first letter and small letters after it,
// and the underscore becomes a space; the last piece is copied unchanged. So "SEA_Star" gives
// "Sea" and "Star", while "ALLCAPS", being a last piece, stays as it is. Empty pieces are kept:
// "a__b" has two spaces, and "x_" ends in one.
INSTANTIATE_TEST_SUITE_P(Examples, ParseName,
                         ::testing::Values(NameCase{"forest_friends_episode1", "Forest Friends episode1"},
                                           NameCase{"SEA_Star", "Sea Star"},
                                           NameCase{"plain", "plain"},
                                           NameCase{"ALLCAPS", "ALLCAPS"},
                                           NameCase{"AZ_ZAP_Last", "Az Zap Last"},
                                           NameCase{"x_", "X "},
                                           NameCase{"a__b", "A  b"},
                                           NameCase{"9lives_cat", "9lives cat"}));

class Videos : public SceneFixture {
protected:
    /// A download asked of the configured server ends (here, with an error event: nothing
    /// listens there) before the test does, so no request is left in flight. Bounded: real
    /// time, at most 30 s.
    void drainDownload() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The quality line is the sign that the request has ended. The loop sleeps as well as
        // stepping, because a frame moves the virtual clock but need not take any real time, while
        // the request and the deadline run in real time.
        while (platform().logStartingWith("quality ").empty() &&
               std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop also ends at the deadline, so the log is read again here to tell a finished
        // request from a timeout.
        EXPECT_FALSE(platform().logStartingWith("quality ").empty()) << "the download did not end";
    }
    static MediaBundles& catalogue() { return *AppBundles::get(); }
    // Matches on the start of the event name, so a prefix such as "Video:" gathers the play,
    // offline and download events together, in the order they were sent. The returned lines keep
    // "design " in front and the value, cut to an integer, at the end.
    std::vector<std::string> designEvents(const std::string& prefix) {
        return platform().logStartingWith("design " + prefix);
    }
    // Returns with the list at rest, unless untilSnapped ran out of frames. The pointer is
    // borrowed from the running scene, so it must not be used after a scene change.
    static VideoPlayerScene* showStories() {
        show(screen::makeScene<VideoPlayerScene>());
        auto* stories = screenLayer<VideoPlayerScene>();
        untilSnapped(stories);
        return stories;
    }
    // Steps at most 900 frames, 15 s on the virtual clock, and gives up silently; a test that
    // depends on the rest state asserts isSnapped itself. If the list already reports rest, no
    // frame is stepped, so a caller that has just started a move relies on the list leaving that
    // state at once.
    static void untilSnapped(VideoBrowserScene* screen) {
        for (int i = 0; i < 900 && !screen->getDragList()->isSnapped(); ++i) frames(1);
    }
    // Looks at direct children only and returns the first popup, or null when there is none; tests
    // use the null to prove that no popup opened.
    static Popup* popupOf(engine::Node* layer) {
        for (engine::Node* child : layer->getChildren())
            if (auto* popup = dynamic_cast<Popup*>(child)) return popup;
        return nullptr;
    }
    // Walks the whole call log and keeps the latest PlayEffect, skipping music and other calls.
    // The result is empty if no effect has played.
    std::string lastEffect() {
        std::string file;
        for (const auto& call : audio().getCallLog())
            if (call.kind == engine::AudioCall::Kind::PlayEffect) file = call.file;
        return file;
    }
    /// A "thumbs" bundle (not unpacked yet) holding the thumbnails of the stories.
    static void withThumbs(const std::vector<std::string>& ids) {
        // Call this after addBundle for the same stories: addBundle assigns a whole new record,
        // which would wipe the two thumbnail attributes set here. "thumbs" stays not unpacked, so
        // each test decides when its pictures count as present.
        addBundle("thumbs", "thumb", "");
        for (const std::string& id : ids) {
            auto& info = catalogue().catalogue().record(id);
            info.attributes["thumbBundle"] = "thumbs";
            info.attributes["thumbFile"] = id + ".png";
        }
    }
};

TEST_F(Videos, RepeatedPlaysCountUpAndAnotherStoryStartsAgain) {
    addBundle("story_a", "video", "A", true);
    addBundle("story_b", "video", "B", true);
    VideoListHelper helper;
    helper.init("video", "videos/thumb.png");
    ASSERT_EQ(helper.getVideos().size(), 2u);
    // The recording platform reports a video as playing from the first call on, yet all the calls
    // succeed: the helper does not look at that state. The screen does, as
    // PlayWhileMovingOrWhileAVideoPlaysDoesNothing shows.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(helper.playMediaFromVideoData(helper.getVideos()[0].get(), "Video"));
    EXPECT_TRUE(helper.playMediaFromVideoData(helper.getVideos()[1].get(), "Video"));
    // The value is the number of plays in a row of the same story: 1, 2, 3 for story_a, then 1
    // again once story_b is played.
    const std::vector<std::string> expected{"design Video:play:story_a 1", "design Video:play:story_a 2",
                                            "design Video:play:story_a 3", "design Video:play:story_b 1"};
    EXPECT_EQ(designEvents("Video:"), expected);
    const auto tracked = platform().logStartingWith("event Video play");
    ASSERT_EQ(tracked.size(), 4u);
    EXPECT_EQ(tracked[2], "event Video play story_a 3");
    const auto screens = platform().logStartingWith("screen ");
    ASSERT_FALSE(screens.empty());
    // The screen name joins the category for the record's type to the readable name: parseName
    // turns "story_b" into "Story b", leaving the last piece in small letters.
    EXPECT_EQ(screens.back(), "screen " + Config::getString("TrackingVideoId") + ":Story b");
    const auto videos = platform().logStartingWith("video ");
    ASSERT_FALSE(videos.empty());
    EXPECT_EQ(videos.back(),
              "video " + trel_test::bundlePaths().bundlePath("story_b") + "/video.mp4");
    EXPECT_GT(catalogue().catalogue().record("story_a").lastUsed, 0);
}

TEST_F(Videos, OfflineWithoutTheBundleSendsOfflineEventsAndDownloadsNothing) {
    addBundle("story_a", "video", "A");
    VideoListHelper helper;
    helper.init("video", "videos/thumb.png");
    // False means the tap could not be served. Compare the online case below, which returns true
    // although no video plays yet.
    EXPECT_FALSE(helper.playMediaFromVideoData(helper.getVideos()[0].get(), "Video"));
    EXPECT_EQ(designEvents("Video:"), std::vector<std::string>{"design Video:offline:story_a 1"});
    EXPECT_EQ(platform().logStartingWith("event Video"),
              std::vector<std::string>{"event Video offline story_a 1"});
    EXPECT_FALSE(catalogue().catalogue().record("story_a").downloadRequested);
}

TEST_F(Videos, OnlineWithoutTheBundleStartsItsDownload) {
    platform().connected = true;
    addBundle("clip_a", "clip", "A");
    VideoListHelper helper;
    helper.init("clip", "clips/thumb.png");
    // True here means the tap was accepted, not that a video started: the bundle is missing, so
    // the helper asks for its download and sends a download event in place of a play event.
    EXPECT_TRUE(helper.playMediaFromVideoData(helper.getVideos()[0].get(), "Clips"));
    EXPECT_EQ(designEvents("Clips:"), std::vector<std::string>{"design Clips:download:clip_a 1"});
    EXPECT_TRUE(catalogue().catalogue().record("clip_a").downloadRequested);
    drainDownload();
}

struct CategoryCase {
    const char* type;
    const char* key;
};

class VideoCategory : public Videos, public ::testing::WithParamInterface<CategoryCase> {};

// The category comes from the type in the catalogue record, not from the text of the id, which is
// the same in every case. A type other than clip or video, the empty one included, falls back to
// TrackingInvalidId.
TEST_P(VideoCategory, TypeChoosesTheTrackingCategory) {
    addBundle("some_id", GetParam().type, "T");
    EXPECT_EQ(VideoListHelper::parseCategory("some_id"), Config::getString(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Types, VideoCategory,
                         ::testing::Values(CategoryCase{"clip", "TrackingClipId"},
                                           CategoryCase{"video", "TrackingVideoId"},
                                           CategoryCase{"park", "TrackingInvalidId"},
                                           CategoryCase{"", "TrackingInvalidId"}));

TEST_F(Videos, WithoutACatalogueThumbnailTheDefaultOneShows) {
    addBundle("story_a", "video", "A");
    withThumbs({"story_a"});
    // The story names a thumbnail bundle, but while that bundle is not unpacked the default path
    // is returned.
    EXPECT_EQ(VideoListHelper::getSuitableThumb("story_a", "videos/thumb.png"), "videos/thumb.png");
    catalogue().catalogue().record("thumbs").unpacked = true;
    // The choice rests on the unpacked flag alone: this test writes no picture, and the bundle
    // path is returned all the same. Falling back when the file cannot be loaded happens later,
    // when the drag list is filled.
    EXPECT_EQ(VideoListHelper::getSuitableThumb("story_a", "videos/thumb.png"),
              trel_test::bundlePaths().bundlePath("thumbs") + "/story_a.png");
}

TEST_F(Videos, OfflinePlayOfAMissingStoryShowsTheFailurePopup) {
    addBundle("story_a", "video", "A");
    VideoPlayerScene* stories = showStories();
    // Without this, a list still moving would make play do nothing, and the missing popup would
    // look like a fault in the offline path.
    ASSERT_TRUE(stories->getDragList()->isSnapped());
    press(stories, "play");
    Popup* popup = popupOf(stories);
    ASSERT_NE(popup, nullptr);
    auto* text = dynamic_cast<engine::Label*>(popup->findDescendantByName("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), Config::getString("VideoFailMessage"));
}

TEST_F(Videos, OnlinePlayOfAMissingStoryShowsNoPopup) {
    platform().connected = true;
    addBundle("story_a", "video", "A");
    VideoPlayerScene* stories = showStories();
    press(stories, "play");
    EXPECT_EQ(popupOf(stories), nullptr);
    // Shows that the press did reach the helper, so the missing popup is not just the result of an
    // ignored tap.
    EXPECT_TRUE(catalogue().catalogue().record("story_a").downloadRequested);
    drainDownload();
}

TEST_F(Videos, PlayWhileMovingOrWhileAVideoPlaysDoesNothing) {
    addBundle("story_a", "video", "A", true);
    addBundle("story_b", "video", "B", true);
    VideoPlayerScene* stories = showStories();
    press(stories, "next");
    // One frame is enough to set the list moving and far too few for it to come to rest on the
    // next card.
    frames(1);
    ASSERT_FALSE(stories->getDragList()->isSnapped());
    press(stories, "play");
    EXPECT_TRUE(platform().logStartingWith("video ").empty());
    untilSnapped(stories);
    // Set by hand to stand for a video on screen, now with the list at rest, so that this is the
    // one reason left for play to be ignored.
    platform().playing = true;
    press(stories, "play");
    EXPECT_TRUE(platform().logStartingWith("video ").empty());
    press(stories, "home");
    frames(2);
    // The id stays empty because the screen was shown directly by the scene manager, and home,
    // pressed during a video, started no transition.
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    platform().playing = false;
    press(stories, "play");
    // The same button works once both conditions are gone, and the count of one also proves that
    // the earlier presses were dropped rather than queued.
    EXPECT_EQ(platform().logStartingWith("video ").size(), 1u);
}

TEST_F(Videos, SnapOnTheTwentiethStoryPlaysTheThirteenthSound) {
    for (int i = 0; i < 20; ++i) {
        char id[16];
        // The zero padding makes the catalogue's byte-wise order match the number: without it
        // "story_10" would sort before "story_2", and an item index would no longer name the story
        // with that number.
        std::snprintf(id, sizeof id, "story_%02d", i);
        addBundle(id, "video", id);
    }
    VideoPlayerScene* stories = showStories();
    stories->getDragList()->gotoItemIndex(19);
    untilSnapped(stories);
    // The sound number is the item index plus one, held at 13: index 19 would give 20 and plays
    // 13, index 12 gives 13 as the first at the limit, and index 11 gives 12.
    EXPECT_EQ(lastEffect(), "commons/arrow_secuence/btn_seleccion13.wav");
    stories->getDragList()->gotoItemIndex(12);
    untilSnapped(stories);
    EXPECT_EQ(lastEffect(), "commons/arrow_secuence/btn_seleccion13.wav");
    stories->getDragList()->gotoItemIndex(11);
    untilSnapped(stories);
    EXPECT_EQ(lastEffect(), "commons/arrow_secuence/btn_seleccion12.wav");
}

TEST_F(Videos, SnapShowsTitleAndSubtitleOfTheCentredStory) {
    addBundle("story_a", "video", "The Title");
    catalogue().catalogue().record("story_a").attributes["subtitle"] = "The Subtitle";
    VideoPlayerScene* stories = showStories();
    UiBuilder* builder = builderOf(stories);
    EXPECT_EQ(static_cast<engine::Label*>(builder->getNodeById("title"))->getString(), "The Title");
    EXPECT_EQ(static_cast<engine::Label*>(builder->getNodeById("subtitle"))->getString(), "The Subtitle");
}

// The bundle that holds a card's thumbnail (the "thumbs" bundle, or the card's own) reloads
// the thumbnails when it is unpacked; any other bundle leaves them as they are.
TEST_F(Videos, ThumbnailsReloadWhenTheBundleHoldingOneArrives) {
    addBundle("story_a", "video", "A");
    addBundle("story_b", "video", "B");
    withThumbs({"story_a"});
    VideoPlayerScene* stories = showStories();
    EXPECT_EQ(catalogue().currentListener(), stories);
    // Fetches the item's view again on each call, so the answer stays right whether a reload
    // changes the sprite's texture or puts a new sprite in its place. A sprite without a texture
    // gives an empty string.
    auto textureOf = [&](size_t i) {
        auto* sprite = static_cast<engine::Sprite*>(stories->getDragList()->getItems()[i]->getView());
        return sprite->getTexture() ? sprite->getTexture()->getPath() : std::string();
    };
    const std::string before = textureOf(0);
    EXPECT_NE(before.find("videos/thumb.png"), std::string::npos);

    // The thumbnail bundle arrives.
    const std::string thumbs = trel_test::bundlePaths().bundlePath("thumbs");
    std::filesystem::create_directories(thumbs);
    // A packaged picture with a different path from the default, so the texture's path tells which
    // of the two is shown.
    std::filesystem::copy_file(engine::FileUtils::getInstance().fullPathForFilename("clips/thumb.png"),
                               thumbs + "/story_a.png");
    // The flag has to be set before the screen is told, because the thumbnail choice reads it. The
    // notice for story_b that follows still leaves card 0 alone, which shows that the id in the
    // notice decides whether to reload, not the record's state.
    catalogue().catalogue().record("thumbs").unpacked = true;

    stories->bundleUnpacked("story_b", "video");  // it holds no card's thumbnail
    EXPECT_EQ(textureOf(0), before);
    stories->bundleUnpacked("thumbs", "thumb");
    EXPECT_EQ(textureOf(0), thumbs + "/story_a.png");
    EXPECT_NE(textureOf(1).find("videos/thumb.png"), std::string::npos);  // still none for b

    // story_b brings its own thumbnail: its card shows it as soon as story_b is unpacked.
    const std::string own = trel_test::bundlePaths().bundlePath("story_b");
    std::filesystem::create_directories(own);
    std::filesystem::copy_file(
        engine::FileUtils::getInstance().fullPathForFilename("clips/thumb.png"),
        own + "/thumb.png");
    // The record names story_b as its own thumbnail bundle only from here on. That is why the same
    // notice for story_b changed nothing earlier and reloads the card now.
    auto& b = catalogue().catalogue().record("story_b");
    b.attributes["thumbBundle"] = "story_b";
    b.attributes["thumbFile"] = "thumb.png";
    b.unpacked = true;
    stories->bundleUnpacked("story_b", "video");
    EXPECT_EQ(textureOf(1), own + "/thumb.png");
}

// With one card or none there is nothing to go to: the arrows are hidden; two cards show them.
class VideoArrows : public Videos, public ::testing::WithParamInterface<int> {};

TEST_P(VideoArrows, ShowOnlyWhenThereIsAnotherCardToGoTo) {
    const int cards = GetParam();
    for (int i = 0; i < cards; ++i) addBundle("story_" + std::to_string(i), "video", "S");
    VideoPlayerScene* stories = showStories();
    for (const char* arrow : {"previous", "next"}) {
        // Hidden arrows remain in the node tree, so the lookup must succeed even with no cards;
        // only the visibility differs.
        engine::Node* button = stories->findDescendantByName(arrow);
        ASSERT_NE(button, nullptr) << arrow;
        EXPECT_EQ(button->isVisible(), cards > 1) << arrow;
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, VideoArrows, ::testing::Values(0, 1, 2));

TEST_F(Videos, LeavingTheScreenUnregistersItsListener) {
    addBundle("story_a", "video", "A");
    showStories();
    EXPECT_NE(catalogue().currentListener(), nullptr);
    // The clips screen registers itself while the stories screen is being replaced, so the leaving
    // screen may drop the listener only if it is still the one registered; clearing it blindly
    // would cut off the newer screen. HomeScene registers none, hence the null at the end.
    TrelTransition::changeScene<ClipsScene>();
    settle();
    frames(2);
    EXPECT_EQ(catalogue().currentListener(), screenLayer<ClipsScene>());  // the newer screen stays
    TrelTransition::changeScene<HomeScene>();
    settle();
    frames(2);
    EXPECT_EQ(catalogue().currentListener(), nullptr);
}

TEST_F(Videos, ClipsListClipsWithTheirTitleAndMusic) {
    addBundle("clip_a", "clip", "Clip A");
    addBundle("story_a", "video", "Story A");
    show(screen::makeScene<ClipsScene>());
    auto* clips = screenLayer<ClipsScene>();
    untilSnapped(clips);
    // Two bundles are in the catalogue but only the one of type "clip" is listed.
    EXPECT_EQ(clips->getDragList()->getItems().size(), 1u);
    EXPECT_EQ(static_cast<engine::Label*>(builderOf(clips)->getNodeById("title"))->getString(), "Clip A");
    EXPECT_EQ(audio().getBackgroundMusicFile(), "clips/music.mp3");
    EXPECT_EQ(platform().log()[0], "design ScreenFlow:Clips 0");
}

TEST_F(Videos, ThumbnailThatCannotLoadShowsTheDefaultAndKeepsTheSpacing) {
    addBundle("story_a", "video", "A");
    addBundle("story_b", "video", "B");
    addBundle("story_c", "video", "C");
    withThumbs({"story_a"});
    catalogue().catalogue().record("thumbs").unpacked =
        true;  // listed, but its picture is not there
    VideoListHelper helper;
    helper.init("video", "videos/thumb.png");
    // The entry still points at the missing file, since the choice went by the record; the default
    // picture comes in when populateDragList fails to load it.
    ASSERT_EQ(helper.getVideos()[0]->thumbFile,
              trel_test::bundlePaths().bundlePath("thumbs") + "/story_a.png");
    // Neither node is put into a scene, so these references keep both alive while the helper fills
    // them and the checks read them.
    engine::RefPtr<DragList> list = DragList::create();
    engine::RefPtr<engine::Node> container = engine::Node::create();
    helper.populateDragList(list.get(), container.get());
    ASSERT_EQ(list->getItems().size(), 3u);
    const engine::Size thumb = engine::Sprite::create("videos/thumb.png")->getContentSize();
    const float spacing = 0.85f * thumb.width;
    // The ring is three spacings long and centred on zero. With a thumbnail 200 wide, spacing is
    // 170 and half the range 255: the entries start at 1, 171 and 341, and the last, being past
    // 255, moves back by 510 to -169.
    const float halfRange = 3.0f * spacing * 0.5f;
    for (size_t i = 0; i < 3; ++i) {
        const engine::Node* view = list->getItems()[i]->getView();
        // Entry 0 is the one whose file is missing; it must have the default picture's width like
        // the others, or the row would be unevenly spaced.
        EXPECT_EQ(view->getContentSize().width, thumb.width) << "entry " << i;
        float x = 1.0f + static_cast<float>(i) * spacing;
        if (x >= halfRange) x -= 2.0f * halfRange;  // the ring wraps the row
        EXPECT_FLOAT_EQ(view->getPositionX(), x) << "entry " << i;
    }
}

TEST_F(Videos, EmptyListShowsAPictureAndPlayAnswersWithASound) {
    VideoPlayerScene* stories = showStories();
    ASSERT_TRUE(stories->getDragList()->getItems().empty());
    engine::Node* picture = stories->getEmptyPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_GT(picture->getBoundingBox().size.width, 300.0f);
    press(stories, "play");
    // The same sound as the offline popup, but with no popup, because there is no story that could
    // be asked for.
    EXPECT_EQ(lastEffect(), "commons/popup/offline.wav");
    EXPECT_EQ(popupOf(stories), nullptr);

    addBundle("story_a", "video", "A");
    // A new screen is built from the catalogue as it now stands; with one story listed it makes no
    // empty picture at all, so the getter returns null rather than a hidden node.
    TrelTransition::changeScene<VideoPlayerScene>();
    settle();
    EXPECT_EQ(screenLayer<VideoPlayerScene>()->getEmptyPicture(), nullptr);
}

TEST_F(Videos, OfflinePopupShowsTheNoInternetPictureWithItsSoundOnceAtATime) {
    addBundle("story_a", "video", "A");
    VideoPlayerScene* stories = showStories();
    press(stories, "play");
    Popup* popup = popupOf(stories);
    ASSERT_NE(popup, nullptr);
    auto* picture = dynamic_cast<engine::Sprite*>(popup->findDescendantByName("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    ASSERT_NE(picture->getTexture(), nullptr);
    EXPECT_NE(picture->getTexture()->getPath().find("commons/no_internet.png"), std::string::npos);
    EXPECT_EQ(lastEffect(), "commons/popup/offline.wav");

    // More taps on play while it shows add nothing: no second popup, no second offline event.
    press(stories, "play");
    press(stories, "play");
    int popups = 0;
    for (engine::Node* child : stories->getChildren())
        popups += dynamic_cast<Popup*>(child) ? 1 : 0;
    EXPECT_EQ(popups, 1);
    // A further tap that reached the helper would have been recorded as another offline line with
    // a higher count, so one line shows that taps are stopped before it while the popup is up.
    EXPECT_EQ(designEvents("Video:offline:").size(), 1u);
}

TEST_F(Videos, StoryWithoutASubtitleCentresItsTitleOnThePlate) {
    addBundle("story_a", "video", "With");
    catalogue().catalogue().record("story_a").attributes["subtitle"] = "A subtitle";
    addBundle("story_b", "video", "Without");
    VideoPlayerScene* stories = showStories();
    UiBuilder* builder = builderOf(stories);
    engine::Node* title = builder->getNodeById("title");
    const float plate = builder->getNodeById("plate")->getPositionY();
    // Kept as a number, since the same title node is moved as the centred story changes.
    const float withSubtitle = title->getPositionY();
    EXPECT_GT(withSubtitle, plate);
    stories->getDragList()->gotoNextItem();
    untilSnapped(stories);
    EXPECT_EQ(static_cast<engine::Label*>(title)->getString(), "Without");
    EXPECT_FLOAT_EQ(title->getPositionY(), plate);
    // From the last of two stories, next wraps round to the first, so this checks that the title
    // moves back up when a subtitle returns.
    stories->getDragList()->gotoNextItem();
    untilSnapped(stories);
    EXPECT_FLOAT_EQ(title->getPositionY(), withSubtitle);
}

TEST_F(Videos, ThumbnailsWearTheirDownloadsMark) {
    addBundle("story_here", "video", "Here", true);
    addBundle("story_coming", "video", "Coming");
    addBundle("story_failed", "video", "Failed");
    addBundle("story_absent", "video", "Absent");
    VideoPlayerScene* stories = showStories();
    // Items follow the catalogue's byte-wise order: absent, coming, failed, here.
    auto mark = [stories](size_t i) { return stories->getMark(i); };
    ASSERT_NE(mark(3), nullptr);
    EXPECT_EQ(mark(0)->getState(), DownloadMark::State::None);
    EXPECT_EQ(mark(3)->getState(), DownloadMark::State::OnDevice);
    EXPECT_TRUE(mark(3)->getBadge()->isVisible());
    EXPECT_FALSE(mark(3)->getRing()->isVisible());

    // A failed download keeps its requested flag, so both are set for story_failed, and the failed
    // state must win over the downloading one.
    catalogue().catalogue().record("story_coming").downloadRequested = true;
    catalogue().catalogue().record("story_failed").downloadRequested = true;
    catalogue().catalogue().record("story_failed").downloadFailed = true;
    stories->downloadProgress("story_coming", "video", 0.4f);
    frames(1);
    EXPECT_EQ(mark(1)->getState(), DownloadMark::State::Downloading);
    EXPECT_FLOAT_EQ(mark(1)->getProgress(), 0.4f);
    EXPECT_TRUE(mark(1)->getRing()->isVisible());
    EXPECT_EQ(mark(2)->getState(), DownloadMark::State::Failed);
    EXPECT_TRUE(mark(2)->getRetryMark()->isVisible());

    stories->downloadProgress("story_coming", "video", 1.3f);  // may pass 1.0: the ring is full
    frames(1);
    // The mark holds the value at 1.0 where the download reported 1.3.
    EXPECT_FLOAT_EQ(mark(1)->getProgress(), 1.0f);
    // No notice is sent this time: the mark reads the record as frames pass. The requested flag is
    // still set, so being unpacked takes precedence over downloading.
    catalogue().catalogue().record("story_coming").unpacked = true;
    frames(1);
    EXPECT_EQ(mark(1)->getState(), DownloadMark::State::OnDevice);
}

TEST_F(Videos, FailedDownloadIsRetriedByTheNextTapAtMostOnceInTenSeconds) {
    platform().connected = true;
    addBundle("story_a", "video", "A");
    VideoListHelper helper;
    helper.init("video", "videos/thumb.png");
    const VideoListHelper::VideoDataT* entry = helper.getVideos()[0].get();
    // Nothing listens at the configured server: every download fails. Waits (real time, at
    // most 30 s) for the n-th failure's quality event.
    auto failures = [this](size_t n) {
        // The log is not cleared between calls, so n counts failures since the start of the test,
        // and each call gets a fresh 30 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (platform().logStartingWith("quality ").size() < n &&
               std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return platform().logStartingWith("quality ").size() >= n;
    };
    // Counts the requests made by the catalogue, apart from the "Video:download" events of the
    // helper. Both are checked below, so a tap that is held back must leave neither.
    auto asked = [this] { return designEvents("MediaBundles:Download:story_a").size(); };
    EXPECT_TRUE(helper.playMediaFromVideoData(entry, "Video"));
    ASSERT_TRUE(failures(1));
    ASSERT_TRUE(catalogue().catalogue().record("story_a").downloadFailed);
    EXPECT_EQ(asked(), 1u);

    // The next tap asks again; taps within 10 s of it do not.
    EXPECT_TRUE(helper.playMediaFromVideoData(entry, "Video"));
    EXPECT_EQ(asked(), 2u);
    ASSERT_TRUE(failures(2));
    // These 300 frames are 5 s on the virtual clock, added to the frames stepped while waiting for
    // the second failure, so the next tap falls inside the 10 s as long as that wait took fewer
    // than 300.
    frames(60 * 5);
    EXPECT_TRUE(helper.playMediaFromVideoData(entry, "Video"));  // within 10 s: nothing
    EXPECT_EQ(asked(), 2u);
    EXPECT_EQ(designEvents("Video:download:story_a").size(), 2u);
    // With the 300 frames before, this makes 601, or about 10.02 s, since the second request; the
    // extra frame carries the tap just past the limit. The held-back tap in between did not start
    // the 10 s again.
    frames(60 * 5 + 1);
    EXPECT_TRUE(helper.playMediaFromVideoData(entry, "Video"));  // 10 s later: again
    EXPECT_EQ(asked(), 3u);
    EXPECT_EQ(designEvents("Video:download:story_a").size(), 3u);
    ASSERT_TRUE(failures(3));

    // Offline, a failed download is not asked for: the offline popup's case.
    platform().connected = false;
    // Waits 11 s, longer than the retry limit, so that being offline is the one reason left for
    // the tap to ask for nothing.
    frames(60 * 11);
    EXPECT_FALSE(helper.playMediaFromVideoData(entry, "Video"));
    EXPECT_EQ(asked(), 3u);
}

}  // namespace
