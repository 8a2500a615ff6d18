/*
 * Puts a screen up through the fixture, feeds it keys, touches or button presses, and checks which
 * screen the app ends on. TrelTransition holds the state shared by all of this: the current id,
 * the previous id and the pending flag. The ids move when a change starts, while settledSceneName
 * lets the transition finish before it gives a name, so the tests read the ids first and the
 * settled name after. A screen put up with show() is not a change and leaves both ids empty. Game
 * openers are class-wide too, so a test that sets them clears them again or resets the app state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Classes/GameApp.h"
#include "Classes/scenes/ClipsScene.h"
#include "Classes/scenes/CreditsScene.h"
#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/MoreAppsScene.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/scenes/VideoPlayerScene.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "StandInGameScene.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/SceneManager.h"

namespace {

using SceneMaker = engine::Scene* (*)();

// Fixes the return type to engine::Scene*, so that the address of each instantiation fits the one
// SceneMaker pointer type in the BackCase table.
template <class T>
engine::Scene* makeScreen() {
    return screen::makeScene<T>();
}

class Navigation : public SceneFixture {
protected:
    /// World position of the layout button `id` of `layer`'s screen.
    static engine::Vec2 buttonAt(engine::Node* layer, const std::string& id) {
        // A node's position is relative to its parent, so the parent does the conversion. The id
        // must name a node of the layout that has a parent, because both results are used
        // unchecked.
        engine::Node* item = builderOf(layer)->getNodeById(id);
        return item->getParent()->convertToWorldSpace(item->getPosition());
    }
};

TEST_F(Navigation, SplashToHomeLeavesNoPreviousIdAndHomeCurrent) {
    showSplash();
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    // The start-up worker is a real thread: wait for it, then step frames (at most 60 s of
    // them) until the splash leaves at the end of its jingle.
    ASSERT_TRUE(waitForStartUpWorker());
    // The loop stops as soon as an id is recorded, which happens when the change starts and not
    // when it ends. The settled name below therefore still has a transition to wait out.
    for (int i = 0; i < 3600 && TrelTransition::getCurrentSceneId().empty(); ++i) frames(1);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "HomeScene");
    // The previous id is whatever was current before the change. The splash was not entered
    // through a change, so that value is the empty string.
    EXPECT_EQ(TrelTransition::getPrevSceneId(), "");
    EXPECT_EQ(settledSceneName(), "HomeScene");
}

TEST_F(Navigation, HomeToParkSelectorToGameRecordsParkSelectorAsPrevious) {
    addBundle("PARK_MUSIC", "park", "Music", true);  // the keytar's park, on the device
    // Openers are registered on the class and not on a selector, so this one would outlast the
    // test if it were not set back to nullptr at the end.
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<StandInGameScene>);
    show(screen::makeScene<HomeScene>());
    press(screenLayer<HomeScene>(), "games", "games");
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "ParkSelectorScene");
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");

    // The field is static. Clearing it keeps a value left by an earlier build from satisfying the
    // check below.
    StandInGameScene::prevSceneIdWhileBuilding.clear();
    EXPECT_TRUE(screenLayer<ParkSelectorScene>()->openGame("keytar"));
    // The previous id has to be in place while the new screen is still being built, so that a
    // screen can ask during its set-up where the user came from.
    EXPECT_EQ(StandInGameScene::prevSceneIdWhileBuilding, "ParkSelectorScene");
    EXPECT_EQ(TrelTransition::getPrevSceneId(), "ParkSelectorScene");
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "KeytarScene");
    EXPECT_EQ(settledSceneName(), "KeytarScene");
    ParkSelectorScene::setGameOpener("keytar", nullptr);
}

TEST_F(Navigation, GameWithoutScreenAndUnknownIdLeadNowhere) {
    show(screen::makeScene<ParkSelectorScene>());
    settle();
    // The counter is static and other tests add to it, so only the difference across the calls
    // means anything.
    const int built = StandInGameScene::built;
    auto* selector = screenLayer<ParkSelectorScene>();
    // "whack" is one of the ids in gameIds(), but this test sets no opener for it; "chess" and the
    // empty string are not in that list at all. Each case has to be refused without building a
    // scene.
    EXPECT_FALSE(selector->openGame("whack"));
    EXPECT_FALSE(selector->openGame("chess"));
    EXPECT_FALSE(selector->openGame(""));
    EXPECT_EQ(StandInGameScene::built, built);
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

TEST_F(Navigation, EveryGameIdOfTheParksOpensItsOwnScreen) {
    // The ids the park layout's buttons carry, in the order openGame compares them.
    const std::vector<std::string> ids{"painting", "freedrawing", "keytar", "drum",     "xylofon",
                                       "tuba",     "accordion",   "whack",  "tictactoe"};
    GameApp::registerGames();
    // Comparing vectors checks the order as well as the contents.
    EXPECT_EQ(ParkSelectorScene::gameIds(), ids);
    for (const char* park : {"PARK_MUSIC", "PARK_COLORS", "PARK_PUPPETS"})
        addBundle(park, "park", park, true);  // a game opens only when its park is there
    show(screen::makeScene<ParkSelectorScene>());
    settle();
    auto* selector = screenLayer<ParkSelectorScene>();
    // Every game button of the packaged layout names one of them; together they name all.
    std::vector<std::string> buttons;
    // A separate copy of the layout is read here, so the names come from the packaged file and not
    // from the selector under test. The children of each park's node are its game buttons, and a
    // button's name is the game id.
    UiBuilder* layout = UiBuilder::create("worlds/parkSelector.xml", "");
    for (const char* park : {"PARK_MUSIC", "PARK_COLORS", "PARK_PUPPETS"})
        for (engine::Node* button : layout->getNodeById(park)->getChildren())
            buttons.push_back(button->getName());
    // The layout groups the games by park, which is not the order of the id list, so both sides
    // are sorted. Equality then also catches a game that is missing or appears twice.
    std::sort(buttons.begin(), buttons.end());
    std::vector<std::string> sortedIds = ids;
    std::sort(sortedIds.begin(), sortedIds.end());
    EXPECT_EQ(buttons, sortedIds);
    std::vector<std::string> opened;
    // These openers replace the registered ones and only note the id. As none of them starts a
    // transition, all the games can be opened one after another on the same selector. They hold a
    // reference to the local vector, so they must be removed before the test returns.
    for (const std::string& id : ids)
        ParkSelectorScene::setGameOpener(id, [&opened, id] { opened.push_back(id); });
    for (const std::string& id : ids) EXPECT_TRUE(selector->openGame(id)) << id;
    // Ids are matched with regard to case.
    EXPECT_FALSE(selector->openGame("Whack"));
    for (const std::string& id : ids) ParkSelectorScene::setGameOpener(id, nullptr);
    EXPECT_EQ(opened, ids);
    // The id is still known and its park is still there; the missing opener alone makes the call
    // fail.
    EXPECT_FALSE(selector->openGame("whack"));
}

// One row of the back key table. The name serves both as the scene name expected when nothing
// happens and as the suffix of the test's name, so it has to be unique and limited to characters
// GoogleTest accepts there.
struct BackCase {
    const char* name;
    SceneMaker make;
    const char* parent;
};

class BackKeyPolicy : public SceneFixture, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKeyPolicy, BackKeyLeadsToTheParentScreen) {
    show(GetParam().make());
    settle();
    backKey();
    EXPECT_EQ(settledSceneName(), GetParam().parent);
}

TEST_P(BackKeyPolicy, OtherKeysChangeNothing) {
    show(GetParam().make());
    settle();
    auto& manager = engine::SceneManager::getInstance();
    for (engine::KeyCode code : {engine::KeyCode::Enter, engine::KeyCode::Space,
                                 engine::KeyCode::Left, engine::KeyCode::Up}) {
        // Press and release are both queued before the frame, so a handler reacting to either of
        // them would show up.
        manager.queueKey(code, true);
        manager.queueKey(code, false);
        frames(1);
    }
    // Any change would have recorded an id, so an empty one proves that none was even started.
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    EXPECT_EQ(settledSceneName(), GetParam().name);
}

// Credits is the one row whose parent is not the home screen: it is opened from the parents' page
// and goes back there.
INSTANTIATE_TEST_SUITE_P(
    Screens, BackKeyPolicy,
    ::testing::Values(BackCase{"ForParentsScene", &makeScreen<ForParentsScene>, "HomeScene"},
                      BackCase{"CreditsScene", &makeScreen<CreditsScene>, "ForParentsScene"},
                      BackCase{"MoreAppsScene", &makeScreen<MoreAppsScene>, "HomeScene"},
                      BackCase{"ParkSelectorScene", &makeScreen<ParkSelectorScene>, "HomeScene"},
                      BackCase{"VideoPlayerScene", &makeScreen<VideoPlayerScene>, "HomeScene"},
                      BackCase{"ClipsScene", &makeScreen<ClipsScene>, "HomeScene"}),
    [](const ::testing::TestParamInfo<BackCase>& param) { return std::string(param.param.name); });

TEST_F(Navigation, SplashHasNoBackKey) {
    // With the worker held from before the splash appears, the splash cannot finish its start-up
    // and move on by itself during these frames. A change of screen could then only come from the
    // key.
    platform().holdWorker(true);
    showSplash();
    backKey();
    frames(10);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    EXPECT_EQ(runningScene()->getName(), "SplashScene");
}

TEST_F(Navigation, InputIsOffWhileATransitionRuns) {
    show(screen::makeScene<CreditsScene>());
    settle();
    backKey();  // credits -> for parents starts
    // A transition lasts about 120 frames, so this is a quarter of the way in. If the second key
    // press counted, it would lead from the parents' page to its own parent, and the id would read
    // "HomeScene".
    frames(30);
    backKey();  // ignored: the transition runs
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "ForParentsScene");
    EXPECT_EQ(settledSceneName(), "ForParentsScene");
}

TEST_F(Navigation, EveryChangeCutsEffectsAndPlaysTheWhoosh) {
    show(screen::makeScene<ForParentsScene>());
    settle();
    // Drops the sounds of the first screen, so that only those of the change are searched.
    audio().clearCallLog();
    TrelTransition::changeScene<CreditsScene>();
    frames(1);
    const auto& calls = audio().getCallLog();
    // The log's size stands for "not found". The search keeps the first stop and the last whoosh,
    // so a stop that never came still equals the size and fails the order check.
    size_t stopAll = calls.size(), whoosh = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == engine::AudioCall::Kind::StopAllEffects && stopAll == calls.size())
            stopAll = i;
        if (calls[i].kind == engine::AudioCall::Kind::PlayEffect &&
            calls[i].file == "commons/screen_next.wav")
            whoosh = i;
    }
    // This must be an ASSERT: the index is used on the log below and would be out of range if no
    // whoosh was played.
    ASSERT_LT(whoosh, calls.size());
    // In the opposite order the stop would cut off the whoosh itself.
    EXPECT_LT(stopAll, whoosh);
    EXPECT_FALSE(calls[whoosh].loop);
}

TEST_F(Navigation, BackdropStartsOffScreenRightAndCoversTheScreenHalfway) {
    show(screen::makeScene<ForParentsScene>());
    settle();
    TrelTransition::changeScene<CreditsScene>();
    // The change takes effect with the next frame. From then until the end of the sweep the
    // running scene is the transition, which holds both the old and the new screen.
    frames(1);
    auto* transition = dynamic_cast<TrelTransition*>(runningScene());
    ASSERT_NE(transition, nullptr);
    const float width = engine::SceneManager::getInstance().getVisibleSize().width;
    engine::Node* view = transition->getTransitionView();
    EXPECT_EQ(view->getChildrenCount(), 13u);  // backdrop and twelve stars
    EXPECT_FALSE(transition->getInScene()->isVisible());
    frames(60);  // one second of the sweep: the first half is over
    // The view's centre has come from 1.8 widths to 0.5, the middle of the screen. The screens are
    // swapped at that point, where the backdrop hides it.
    EXPECT_NEAR(view->getPositionX(), width * 0.5f, 2.0f);
    EXPECT_TRUE(transition->getInScene()->isVisible());
    EXPECT_FALSE(transition->getOutScene()->isVisible());
}

TEST_F(Navigation, BackdropHoldsTwelveSpinningStarsInTheirPlaces) {
    show(screen::makeScene<ForParentsScene>());
    settle();
    // This transition is only created and never run, so its view is still at the starting place
    // when it is measured.
    auto* transition = TrelTransition::create(TrelTransition::DURATION, engine::Scene::create());
    ASSERT_NE(transition, nullptr);
    engine::Node* view = transition->getTransitionView();
    const auto& manager = engine::SceneManager::getInstance();
    const engine::Size size = manager.getVisibleSize();
    const engine::Vec2 origin = manager.getVisibleOrigin();
    EXPECT_EQ(view->getParent(), transition);
    EXPECT_EQ(view->getLocalZOrder(), 5);
    // The start is cut to whole units: with a visible width of 1024 and an origin of 0, 1843.2
    // becomes 1843.
    EXPECT_EQ(view->getPositionX(), std::trunc(size.width * 1.8f + origin.x));
    EXPECT_EQ(view->getPositionY(), std::trunc(size.height * 0.5f + origin.y));

    const auto& children = view->getChildren();
    ASSERT_EQ(children.size(), 13u);
    // Gives an empty string for a node that is no sprite or has no texture, so the search for a
    // file name fails as a check and not as a null access.
    auto fileOf = [](engine::Node* node) {
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : std::string();
    };
    EXPECT_NE(fileOf(children[0]).find("transitions/bg.png"), std::string::npos);
    EXPECT_EQ(children[0]->getPosition(), engine::Vec2(0.0f, 0.0f));
    EXPECT_EQ(children[0]->getScaleX(), 8.0f);
    // Offsets from the view's own origin, where the backdrop sits, in the order in which the stars
    // are added.
    const engine::Vec2 places[12] = {{-300, -250}, {-300, 150}, {-550, 175}, {-550, -150},
                                     {250, 300},   {150, -230}, {100, 150},  {-150, -300},
                                     {550, -300},  {400, 300},  {450, 0},    {750, -100}};
    for (int i = 0; i < 12; ++i) {
        // Child 0 is the backdrop, so star i is child i + 1. The four pictures repeat: stars 0, 4
        // and 8 use star1, and star 11 uses star4.
        engine::Node* star = children[static_cast<size_t>(i) + 1];
        const std::string picture = "transitions/star" + std::to_string(i % 4 + 1) + ".png";
        EXPECT_NE(fileOf(star).find(picture), std::string::npos) << "star " << i;
        EXPECT_EQ(star->getPosition(), places[i]) << "star " << i;
        EXPECT_EQ(star->getScaleX(), 2.0f) << "star " << i;
    }

    // Run as a screen change: halfway the stars have turned by -150 degrees, and at the end
    // the backdrop has left the screen on the left.
    TrelTransition::changeScene<CreditsScene>();
    frames(1);
    auto* running = dynamic_cast<TrelTransition*>(runningScene());
    ASSERT_NE(running, nullptr);
    engine::Node* sweep = running->getTransitionView();
    frames(59);
    EXPECT_NEAR(sweep->getChildren()[1]->getRotation(), -150.0f, 5.0f);
    // 1 + 59 + 59 makes 119 frames, one short of the full sweep, so the transition is still
    // running and its view can still be read.
    frames(59);
    // The view's position is its centre, so half a width is added to reach its right side. With a
    // width of 1000 and an origin of 0, the centre has to be left of -500.
    EXPECT_LT(sweep->getPositionX() + size.width * 0.5f, origin.x);
}

TEST_F(Navigation, TwoFingersOnTwoDoorsInOneFrameOpenOneScreen) {
    show(screen::makeScene<HomeScene>());
    frames(2);
    HomeScene* home = screenLayer<HomeScene>();
    const engine::Vec2 stories = buttonAt(home, "video");
    const engine::Vec2 games = buttonAt(home, "games");
    auto& manager = engine::SceneManager::getInstance();
    manager.queueTouchDownAt(0, stories);
    manager.queueTouchDownAt(1, games);
    frames(1);
    // Both releases fall in one frame, so both buttons could fire before the transition has begun
    // to run. Only the pending flag, set at once by the first change, can turn the second away.
    manager.queueTouchUpAt(0, stories);
    manager.queueTouchUpAt(1, games);
    frames(1);

    // The first finger's door won: one door sound, one screen built, the ids of that change.
    auto doorSounds = 0;
    // Searching backwards from position 0 makes rfind a test for the prefix.
    for (const auto& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayEffect &&
            call.file.rfind("home/btn_", 0) == 0)
            ++doorSounds;
    EXPECT_EQ(doorSounds, 1);
    EXPECT_EQ(platform().logStartingWith("design ScreenFlow:Histories").size(), 1u);
    EXPECT_TRUE(platform().logStartingWith("design ScreenFlow:ParkSelector").empty());
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "VideoPlayerScene");
    EXPECT_EQ(TrelTransition::getPrevSceneId(), "");
    EXPECT_TRUE(TrelTransition::isChangePending());
    EXPECT_EQ(settledSceneName(), "VideoPlayerScene");

    // Once the transition ended, the next change goes through.
    EXPECT_FALSE(TrelTransition::isChangePending());
    TrelTransition::changeScene<HomeScene>();
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "HomeScene");
    EXPECT_EQ(TrelTransition::getPrevSceneId(), "VideoPlayerScene");
    EXPECT_EQ(settledSceneName(), "HomeScene");
}

// A screen whose initialisation fails: the change is dropped and nothing stays pending.
class UnbuildableScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "UnbuildableScene";
    bool init() override { return false; }
};

TEST_F(Navigation, AChangeThatCannotBuildItsScreenLeavesNothingPending) {
    show(screen::makeScene<HomeScene>());
    // If the failed build left the pending flag set, the next change would be turned away like the
    // second finger's door above, and the app would be stuck on this screen.
    TrelTransition::changeScene<UnbuildableScene>();
    EXPECT_FALSE(TrelTransition::isChangePending());
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    TrelTransition::changeScene<MoreAppsScene>();
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "MoreAppsScene");
    EXPECT_EQ(settledSceneName(), "MoreAppsScene");
}

}  // namespace

namespace {

TEST_F(Navigation, AppStateResetForgetsNavigationScreenStateAndGameOpeners) {
    ParkSelectorScene::setGameOpener("keytar", &TrelTransition::changeScene<StandInGameScene>);
    show(screen::makeScene<HomeScene>());
    press(screenLayer<HomeScene>(), "games", "games");
    settle();
    appState().lastPark = 2;
    // These two ASSERTs make sure there is something to forget; on state that was already blank
    // the checks after the reset would prove nothing. The park index is set to 2 for the same
    // reason.
    ASSERT_EQ(TrelTransition::getCurrentSceneId(), "ParkSelectorScene");
    ASSERT_TRUE(appState().homeWasAnimated);

    appState().reset();
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    EXPECT_EQ(TrelTransition::getPrevSceneId(), "");
    EXPECT_FALSE(appState().homeWasAnimated);
    EXPECT_EQ(appState().lastPark, 0);
    EXPECT_FALSE(screenLayer<ParkSelectorScene>()->openGame("keytar"))
        << "an opener outlived the reset";
}

}  // namespace
