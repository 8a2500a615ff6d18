// The nine games open and are left the same way: the game prelude, the park selector's
// registration, one error policy and the history of games opened and left.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/GameApp.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/AppState.h"
#include "Classes/system/GameHistory.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"

namespace fs = std::filesystem;

namespace {

// `id` is what openGame() takes and what the history records; `scene` is the name expected on
// screen once the game is open.
struct Game {
    const char* id;
    const char* park;
    const char* scene;
};

// The order matters: the ids are compared with ParkSelectorScene::gameIds() element by element, so
// a new game belongs at the place where it is registered.
const Game GAMES[] = {
    {"painting", "PARK_COLORS", "PaintingScene"},
    {"freedrawing", "PARK_COLORS", "FreeDrawingScene"},
    {"keytar", "PARK_MUSIC", "KeytarScene"},
    {"drum", "PARK_MUSIC", "DrumScene"},
    {"xylofon", "PARK_MUSIC", "XylofonScene"},
    {"tuba", "PARK_MUSIC", "TubaScene"},
    {"accordion", "PARK_MUSIC", "AccordionScene"},
    {"whack", "PARK_PUPPETS", "WhackAPuppetScene"},
    {"tictactoe", "PARK_PUPPETS", "TicTacToeScene"},
};

class GamePreludeTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        GameApp::registerGames();
        // The clock reads `now` at each call, so a test sets the time of the next recorded event
        // by assigning to it.
        appState().gameHistory.setClock([this] { return now; });
    }

    /// The three park bundles of content/, unpacked in the catalogue; `empty` gives each an
    /// empty folder instead (the catalogue has them, their files are missing).
    void addParks(bool empty = false) {
        for (const char* park : {"PARK_MUSIC", "PARK_COLORS", "PARK_PUPPETS"}) {
            const fs::path dir = trel_test::bundlePaths().bundlePath(park);
            // Only the parent folders are made here. The last path component must not exist yet,
            // or creating the link to content/ would fail.
            fs::create_directories(dir.parent_path());
            if (empty)
                fs::create_directory(dir);
            else
                fs::create_directory_symlink(fs::path(TREL_SOURCE_DIR) / "content" / park, dir);
            addBundle(park, "park", park, true);
        }
    }

    /// The park selector, shown at once as the only scene.
    ParkSelectorScene* showSelector() {
        // Drops the scenes left from an earlier round of a loop. A game still on screen would be
        // recorded as closed by this, so tests that compare the history remove its file after this
        // call.
        engine::SceneManager::getInstance().reset();
        show(screen::makeScene<ParkSelectorScene>());
        settle();
        return screenLayer<ParkSelectorScene>();
    }

    // Gives an empty string when the file does not exist, which is how a test sees that nothing
    // was recorded.
    static std::string history() {
        std::ifstream in(GameHistory::path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The time is passed as text so that the three decimals are compared literally: 100.25 must be
    // written as 100.250. Each event ends in a newline, so expected lines can simply be joined in
    // order.
    static std::string line(const std::string& id, const char* event, const char* time) {
        return "{\"game\": \"" + id + "\", \"event\": \"" + event + "\", \"time\": " + time + "}\n";
    }

    double now = 1767380000.0;
};

TEST_F(GamePreludeTest, TheParksRegisterTheirNineGamesOnce) {
    std::vector<std::string> ids;
    for (const Game& game : GAMES) ids.emplace_back(game.id);
    EXPECT_EQ(ParkSelectorScene::gameIds(), ids);
    // SetUp() has registered the games already, so this is at least the second call.
    GameApp::registerGames();  // again: nothing doubles
    EXPECT_EQ(ParkSelectorScene::gameIds(), ids);
}

TEST_F(GamePreludeTest, EveryGameOpensFromItsButtonAndTheBackKeyReturnsRecordingBoth) {
    addParks();
    for (const Game& game : GAMES) {
        SCOPED_TRACE(game.id);
        ParkSelectorScene* selector = showSelector();
        ASSERT_NE(selector, nullptr);
        // Each game starts with no history, so the comparison below holds exactly one opening and
        // one closing.
        fs::remove(GameHistory::path());
        now = 100.25;
        ASSERT_TRUE(selector->openGame(game.id));
        EXPECT_EQ(settledSceneName(), game.scene);
        now = 160.5;
        backKey();
        EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
        EXPECT_EQ(history(), line(game.id, "open", "100.250") + line(game.id, "close", "160.500"));
    }
}

TEST_F(GamePreludeTest, TheExitButtonPlaysTheExitSoundAndTheLeavingIsRecorded) {
    addParks();
    for (const Game& game : GAMES) {
        SCOPED_TRACE(game.id);
        ASSERT_TRUE(showSelector()->openGame(game.id));
        ASSERT_EQ(settledSceneName(), game.scene);
        // Removed after the opening, so only the closing is left to compare. `now` is not moved in
        // this test, hence the starting time in the expected line.
        fs::remove(GameHistory::path());
        audio().clearCallLog();
        press(runningScene()->getChildren().front(), "exit");
        EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
        EXPECT_EQ(history(), line(game.id, "close", "1767380000.000"));
        bool exitSound = false;
        for (const auto& call : audio().getCallLog())
            exitSound = exitSound || call.file == "commons/btn_home.wav";
        EXPECT_TRUE(exitSound);
    }
}

TEST_F(GamePreludeTest, AGameStillOnScreenWhenTheAppEndsIsRecordedAsLeft) {
    addParks();
    ASSERT_TRUE(showSelector()->openGame("tictactoe"));
    ASSERT_EQ(settledSceneName(), "TicTacToeScene");
    now = 200.0;
    // No exit button or back key is used: tearing down the scene graph must itself record the
    // closing, at the time set just before.
    engine::SceneManager::getInstance().reset();  // what GameApp's end does to the scene graph
    EXPECT_EQ(history(),
              line("tictactoe", "open", "1767380000.000") + line("tictactoe", "close", "200.000"));
}

TEST_F(GamePreludeTest, TheBackgroundClosesTheGameOnScreenAndTheForegroundOpensItAgain) {
    addParks();
    ASSERT_TRUE(showSelector()->openGame("keytar"));
    ASSERT_EQ(settledSceneName(), "KeytarScene");
    // Drops the first opening, so the history starts with the move to the background. The times
    // 300, 900 and 960 then tell the three events apart.
    fs::remove(GameHistory::path());
    GameApp app(nullptr);
    now = 300.0;
    app.applicationDidEnterBackground();
    now = 900.0;
    app.applicationWillEnterForeground();
    now = 960.0;
    backKey();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_EQ(history(), line("keytar", "close", "300.000") + line("keytar", "open", "900.000") +
                             line("keytar", "close", "960.000"));
}

TEST_F(GamePreludeTest, AGameThatCannotBeBuiltLeavesTheChildOnTheSelectorWithALogLine) {
    // The catalogue lists the parks as present while their folders are empty, so the failure comes
    // at building the game and not at finding the park.
    addParks(true);
    for (const Game& game : GAMES) {
        SCOPED_TRACE(game.id);
        ParkSelectorScene* selector = showSelector();
        ASSERT_NE(selector, nullptr);
        testing::internal::CaptureStderr();
        selector->openGame(game.id);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
        EXPECT_NE(log.find(std::string(game.id) + " not opened: "), std::string::npos) << log;
        // The file is not removed between rounds, so an entry written for one game would fail the
        // check for the later ones as well.
        EXPECT_EQ(history(), "") << "a game that was never shown was recorded";
    }
}

}  // namespace
