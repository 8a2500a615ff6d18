/*
 * Runs the park selector against a catalogue that each test fills itself, then checks which park
 * comes to rest, what its buttons and sounds do, and when a game is refused. The order of steps
 * matters: bundles, thumbnails and the saved park index must be set before showSelector, since the
 * screen reads them while it is built. Most checks then wait for untilSnapped, because the list
 * moves over several frames. appState().lastPark carries the choice from one selector to the next,
 * and game openers are class-wide, so tests clear those they set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/System.h"
#include "Classes/ui/Popup.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "StandInGameScene.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/support/BundleService.h"

namespace {

// Holds the helpers that fill the catalogue and wait for the list. With an empty id list, addParks
// adds just the thumbnail bundle, which gives a catalogue without parks.
class ParkSelector : public SceneFixture {
protected:
    /// Park bundles with a real thumbnail picture in an unpacked "thumbs" bundle.
    void addParks(const std::vector<std::string>& ids) {
        const std::string thumbs = trel_test::bundlePaths().bundlePath("thumbs");
        std::filesystem::create_directories(thumbs);
        const std::string picture =
            engine::FileUtils::getInstance().fullPathForFilename("videos/thumb.png");
        // A failed ASSERT ends this helper and not the test that called it; the macro also
        // requires the function to return void.
        ASSERT_FALSE(picture.empty());
        addBundle("thumbs", "thumb", "", true);
        for (const std::string& id : ids) {
            // One picture is copied under each park's name. Overwriting is allowed because the
            // folder may still hold files of an earlier test.
            std::filesystem::copy_file(picture, thumbs + "/" + id + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            addBundle(id, "park", "Title of " + id, true);
            // Bound by reference, so the attributes land in the catalogue's own record and not in
            // a copy.
            auto& info = AppBundles::get()->catalogue().record(id);
            info.attributes["thumbBundle"] = "thumbs";
            info.attributes["thumbFile"] = id + ".png";
        }
    }
    ParkSelectorScene* showSelector() {
        show(screen::makeScene<ParkSelectorScene>());
        return screenLayer<ParkSelectorScene>();
    }
    // Gives up after 600 frames, ten seconds of them, without reporting it. A list that never
    // rests then fails the caller's next check instead of hanging the run.
    static void untilSnapped(ParkSelectorScene* selector) {
        for (int i = 0; i < 600 && !selector->getDragList()->isSnapped(); ++i) frames(1);
    }
    // The files of the effects played since the log was last cleared, in playing order.
    std::vector<std::string> effects() {
        std::vector<std::string> out;
        for (const auto& call : audio().getCallLog())
            if (call.kind == engine::AudioCall::Kind::PlayEffect) out.push_back(call.file);
        return out;
    }
    // The content size is not touched by scaling, so the laid-out factor is applied by hand: a
    // picture 400 wide gives an item of 340. At least one park is needed, and the first one must
    // have its real picture.
    static float itemWidth(ParkSelectorScene* selector) {
        // As laid out: the depth modifier has scaled the views since.
        return selector->getParks().front()->getView()->getContentSize().width * 0.85f;
    }
};

// The catalogue's order decides the indexes: lastPark 0 is PARK_COLORS, 1 is PARK_MUSIC and 2 is
// PARK_PUPPETS.
const std::vector<std::string> THREE_PARKS{"PARK_COLORS", "PARK_MUSIC", "PARK_PUPPETS"};

TEST_F(ParkSelector, FirstVisitShowsTheFirstParkOfTheCatalogue) {
    addParks(THREE_PARKS);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    EXPECT_EQ(selector->getCurrentPark()->getParkId(), "PARK_COLORS");
    EXPECT_EQ(appState().lastPark, 0);
}

TEST_F(ParkSelector, ReopensOnTheParkLastBroughtToRest) {
    addParks(THREE_PARKS);
    appState().lastPark = 1;
    ParkSelectorScene* selector = showSelector();
    // Read before any wait: the saved park is selected from the start and not scrolled to later.
    EXPECT_EQ(selector->getDragList()->getSelectedIndex(), 1);
    untilSnapped(selector);
    EXPECT_EQ(selector->getCurrentPark()->getParkId(), "PARK_MUSIC");
    EXPECT_EQ(appState().lastPark, 1);
}

TEST_F(ParkSelector, ComingBackFromAGameReopensOnTheSecondPark) {
    addParks(THREE_PARKS);
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<StandInGameScene>);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    press(selector, "next");
    untilSnapped(selector);
    // The index is saved when the list comes to rest, so the wait above has to come before this
    // check.
    EXPECT_EQ(appState().lastPark, 1);
    EXPECT_TRUE(selector->openGame("keytar"));
    EXPECT_EQ(settledSceneName(), "KeytarScene");
    // This builds a new selector, and the old pointer must not be used after it. The new one can
    // know the park only through the app state.
    TrelTransition::changeScene<ParkSelectorScene>();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    selector = screenLayer<ParkSelectorScene>();
    untilSnapped(selector);
    EXPECT_EQ(selector->getCurrentPark()->getParkId(), "PARK_MUSIC");
    ParkSelectorScene::setGameOpener("keytar", nullptr);
}

TEST_F(ParkSelector, GameWhoseParkBundleIsMissingIsNotOpened) {
    addParks(THREE_PARKS);
    // The record stays in the catalogue and just stops counting as being on the device.
    AppBundles::get()->catalogue().record("PARK_MUSIC").unpacked = false;  // evicted, or removed
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<StandInGameScene>);
    ParkSelectorScene::setGameOpener("painting", &TrelTransition::changeScene<StandInGameScene>);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    const int built = StandInGameScene::built;
    EXPECT_FALSE(selector->openGame("keytar"));
    EXPECT_EQ(StandInGameScene::built, built);
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_TRUE(selector->openGame("painting"));  // its park is there
    EXPECT_EQ(settledSceneName(), "KeytarScene");
    ParkSelectorScene::setGameOpener("keytar", nullptr);
    ParkSelectorScene::setGameOpener("painting", nullptr);
}

// A game button whose park the catalogue does not know (a manifest left it out), or whose
// park is not on the device: the child stays on the selector and sees the unplugged cloud.
struct MissingParkCase {
    const char* name;
    std::vector<std::string> parks;  // the catalogue's
    // Ids from the list above that are marked as not on the device after they have been added.
    std::vector<std::string> notUnpacked;
};

class ParkSelectorMissingPark : public ParkSelector,
                                public ::testing::WithParamInterface<MissingParkCase> {};

TEST_P(ParkSelectorMissingPark, GameShowsTheOfflinePictureAndTheSelectorStays) {
    addParks(GetParam().parks);
    for (const std::string& id : GetParam().notUnpacked)
        AppBundles::get()->catalogue().record(id).unpacked = false;
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<StandInGameScene>);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    // Drops the sounds of the selector's arrival, so that the offline sound found later can only
    // come from the refused game.
    audio().clearCallLog();
    const int built = StandInGameScene::built;
    EXPECT_FALSE(selector->openGame("keytar"));
    frames(30);
    EXPECT_EQ(StandInGameScene::built, built);
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_NE(Popup::shownBy(selector), nullptr);
    const std::vector<std::string> played = effects();
    EXPECT_NE(std::find(played.begin(), played.end(), "commons/popup/offline.wav"), played.end());
    // The popup is still showing here, and the game has to be refused again all the same.
    EXPECT_FALSE(selector->openGame("keytar"));  // a second tap: still the one popup
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    ParkSelectorScene::setGameOpener("keytar", nullptr);
}

// The keytar belongs to PARK_MUSIC. The rows leave that park out of the catalogue, list it without
// its files, and leave the catalogue with no park at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkSelectorMissingPark,
    ::testing::Values(MissingParkCase{"ParkUnknown", {"PARK_COLORS", "PARK_PUPPETS"}, {}},
                      MissingParkCase{"ParkNotOnTheDevice", THREE_PARKS, {"PARK_MUSIC"}},
                      MissingParkCase{"NoParkAtAll", {}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ParkSelector, RestoringPassesOverParksTheAppDoesNotKnow) {
    addParks({"PARK_COLORS", "PARK_EXTRA", "PARK_MUSIC"});
    appState().lastPark = 1;  // index 1 is the unknown park
    ParkSelectorScene* selector = showSelector();
    // The items are PARK_COLORS, PARK_EXTRA and PARK_MUSIC, so a saved index of 1 ends up on index
    // 2.
    EXPECT_EQ(selector->getDragList()->getSelectedIndex(), 2);  // stops on the last item
}

// The multiple is the number of parks, but never less than 3.
struct RangeCase {
    size_t parks;
    float multiple;  // half range in item widths
};

class ParkSelectorRange : public ParkSelector, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ParkSelectorRange, HalfRangeCountsAtLeastThreeParks) {
    const std::vector<std::string> all{"PARK_COLORS", "PARK_MUSIC", "PARK_PUPPETS", "PARK_X"};
    // Takes the first parks of the list, so a case may ask for four at most.
    addParks(std::vector<std::string>(all.begin(), all.begin() + GetParam().parks));
    ParkSelectorScene* selector = showSelector();
    // The whole range is the multiple times the item width, and half of that is expected. For
    // items 340 wide, one to three parks give 3 * 340 * 0.5 = 510, and four give 680.
    EXPECT_FLOAT_EQ(selector->getHalfRange(), GetParam().multiple * itemWidth(selector) * 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Counts, ParkSelectorRange,
                         ::testing::Values(RangeCase{1, 3.0f}, RangeCase{2, 3.0f},
                                           RangeCase{3, 3.0f}, RangeCase{4, 4.0f}));

TEST_F(ParkSelector, NextOnTheLastParkGoesToTheFirst) {
    addParks(THREE_PARKS);
    // Index 2 is the last of three parks, so "next" has to wrap around to index 0.
    appState().lastPark = 2;
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    press(selector, "next");
    untilSnapped(selector);
    EXPECT_EQ(selector->getCurrentPark()->getParkId(), "PARK_COLORS");
}

TEST_F(ParkSelector, RestingParkShowsItsButtonsAndTheTitle) {
    addParks(THREE_PARKS);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    // Coming to rest only starts the buttons' spring; these frames let them reach their places
    // before their positions are compared exactly.
    frames(15);
    Park* park = selector->getCurrentPark();
    ASSERT_FALSE(park->getGameButtons().empty());
    for (const auto& button : park->getGameButtons()) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->getPosition(), Park::homeOf(button.get()));
    }
    const auto played = effects();
    EXPECT_NE(std::find(played.begin(), played.end(), "home/menu_planetas.wav"), played.end());
    // The log was not cleared, so this is the first effect since the screen was shown, ahead of
    // the spring sound.
    EXPECT_EQ(played.front(), "commons/arrow_secuence/btn_seleccion1.wav");
    auto* title = static_cast<engine::Label*>(builderOf(selector)->getNodeById("title"));
    EXPECT_EQ(title->getString(), "Title of PARK_COLORS");
}

TEST_F(ParkSelector, MovingParkFoldsItsButtonsAway) {
    addParks(THREE_PARKS);
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    frames(15);
    // Kept in a variable because getCurrentPark() gives another park once the list has moved on.
    Park* first = selector->getCurrentPark();
    press(selector, "next");
    frames(15);
    for (const auto& button : first->getGameButtons()) {
        EXPECT_FALSE(button->isVisible());
        // An action still running on a hidden button could go on moving it or bring it back into
        // view.
        EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ParkSelector, ParkWithoutAGroupHasNoButtonsAndNoSpringSound) {
    // This id has no group of game buttons in the selector's layout, unlike the three parks used
    // elsewhere. Without buttons there is nothing to spring out, so the sound must stay away too.
    addParks({"PARK_EXTRA"});
    ParkSelectorScene* selector = showSelector();
    untilSnapped(selector);
    EXPECT_TRUE(selector->getCurrentPark()->getGameButtons().empty());
    const auto played = effects();
    EXPECT_EQ(std::find(played.begin(), played.end(), "home/menu_planetas.wav"), played.end());
}

TEST_F(ParkSelector, ParkWhosePictureCannotLoadShowsTheStandInAtTheSameSpacing) {
    addParks(THREE_PARKS);
    // Deleted after the catalogue was filled and before the screen is built, so the record still
    // names a picture that cannot be loaded.
    std::filesystem::remove(trel_test::bundlePaths().bundlePath("thumbs") + "/PARK_COLORS.png");
    ParkSelectorScene* selector = showSelector();
    const auto& parks = selector->getParks();
    ASSERT_EQ(parks.size(), 3u);
    const engine::Size standIn =
        engine::Sprite::create("worlds/park_default.png")->getContentSize();
    EXPECT_EQ(parks[0]->getView()->getContentSize(), standIn);
    // The spacing comes from a picture that loaded (the second park's), not the stand-in.
    EXPECT_FLOAT_EQ(selector->getHalfRange(),
                    3.0f * parks[1]->getView()->getContentSize().width * 0.85f * 0.5f);
    // A park without its picture is still a full item of the list: it can come to rest and be the
    // current one.
    untilSnapped(selector);
    EXPECT_EQ(selector->getCurrentPark()->getParkId(), "PARK_COLORS");
}

}  // namespace
