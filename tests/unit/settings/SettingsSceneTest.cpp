/*
 * Drives the settings screen with simulated touches and button presses, then checks the outcome in
 * the audio engine, in the live ParentSettings held by System and in the settings file read back
 * from disk. Sliders are followed through a whole drag, because sound changes during it while the
 * file changes on release. The week tests write a play record before the scene is shown, then run
 * frames until its summary arrives. A parameterised suite measures the labels of that summary
 * against the card behind them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/SettingsScene.h"
#include "Classes/system/GameHistory.h"
#include "Classes/system/ParentSettings.h"
#include "Classes/system/System.h"
#include "Classes/ui/Slider.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/Label.h"
#include "engine/scene/SceneManager.h"

namespace {

// The settings live in the one System instance that the tests share, so they are put back to
// defaults on both sides of a test.
class SettingsScreen : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        System::getInstance()->parentSettings = ParentSettings();
    }
    void TearDown() override {
        System::getInstance()->parentSettings = ParentSettings();
        // Default sound values are applied too, so that a volume or mute chosen in one test does
        // not carry into the next.
        ParentSettings().applySound();
        SceneFixture::TearDown();
    }
    // Settles before fetching the layer, so the pointer returned belongs to the scene just shown
    // and not to one on its way out.
    SettingsScene* showSettings() {
        show(screen::makeScene<SettingsScene>());
        settle();
        return screenLayer<SettingsScene>();
    }
    static ParentSettings& settings() { return System::getInstance()->parentSettings; }
    // Loads the file anew on each call. Comparing it with settings() therefore tells a value that
    // was written from one that was changed in memory.
    static ParentSettings stored() { return ParentSettings::load(ParentSettings::storedFile()); }
    /// A point on the slider's track at `fraction` of its width, in world design units.
    static engine::Vec2 onTrack(Slider* slider, float fraction) {
        const engine::Size size = slider->getContentSize();
        // On a track 200 wide, a fraction of 0.25 gives local x 50 at half the height. The point
        // is then converted, because touches are queued in world coordinates.
        return slider->convertToWorldSpace({size.width * fraction, size.height * 0.5f});
    }
    // Phase 0 puts finger 0 down, 1 moves it and 2 lifts it. The event is just queued, so the
    // frame run at the end is needed before a caller can check its effect.
    static void touch(int phase, const engine::Vec2& at) {
        auto& manager = engine::SceneManager::getInstance();
        if (phase == 0) manager.queueTouchDownAt(0, at);
        if (phase == 1) manager.queueTouchMoveAt(0, at);
        if (phase == 2) manager.queueTouchUpAt(0, at);
        frames(1);
    }
};

TEST_F(SettingsScreen, ParentsPageOpensTheSettings) {
    show(screen::makeScene<ForParentsScene>());
    settle();
    ASSERT_NE(builderOf(screenLayer<ForParentsScene>())->getNodeById("settings"), nullptr);
    press(screenLayer<ForParentsScene>(), "settingsCallback", "settings");
    EXPECT_EQ(settledSceneName(), SettingsScene::SCENE_ID);
    backKey();
    EXPECT_EQ(settledSceneName(), ForParentsScene::SCENE_ID);
}

TEST_F(SettingsScreen, DraggingTheMusicSliderIsHeardAtOnceAndStoredOnRelease) {
    SettingsScene* screen = showSettings();
    screen::playMusic("home/music.wav");
    Slider* slider = screen->getMusicSlider();
    ASSERT_NE(slider, nullptr);
    touch(0, onTrack(slider, 0.9f));
    touch(1, onTrack(slider, 0.25f));
    // The engine's volume runs from 0 to 1 and the stored one from 0 to 100, so 0.011 allows one
    // stored step plus rounding.
    EXPECT_NEAR(audio().getBackgroundMusicVolume(), 0.25f, 0.011f);  // while the finger is down
    EXPECT_EQ(stored().musicVolume, 100);                            // stored once let go
    // The finger lifts at a different place from the last move, which proves that the release
    // position counts: about 30 is stored, not 25.
    touch(2, onTrack(slider, 0.3f));
    EXPECT_NEAR(audio().getBackgroundMusicVolume(), 0.3f, 0.011f);
    EXPECT_NEAR(stored().musicVolume, 30, 1);
    EXPECT_EQ(settings(), stored());
}

TEST_F(SettingsScreen, EffectsSliderSoundsItsLevelWhileDraggedAndWhenLetGo) {
    SettingsScene* screen = showSettings();
    Slider* slider = screen->getEffectsSlider();
    // Collects the gains of the effects played so far, in order. The log is not cleared in
    // between, so the counts below add up over the whole drag.
    const auto samples = [this] {
        std::vector<float> gains;
        for (const auto& call : audio().getCallLog())
            if (call.kind == engine::AudioCall::Kind::PlayEffect) gains.push_back(call.gain);
        return gains;
    };
    touch(0, onTrack(slider, 0.52f));
    touch(1, onTrack(slider, 0.55f));  // the same tenth: no second sample
    // Touching down at 0.52 already gave the first sample. Going from 0.55 to 0.35 enters another
    // tenth and gives the second, so three events make two samples.
    touch(1, onTrack(slider, 0.35f));
    ASSERT_EQ(samples().size(), 2u);
    EXPECT_NEAR(samples()[0], 0.52f, 0.011f);
    EXPECT_NEAR(samples()[1], 0.35f, 0.011f);
    EXPECT_EQ(stored().effectsVolume, 100);  // stored once let go
    touch(2, onTrack(slider, 0.25f));
    ASSERT_EQ(samples().size(), 3u);
    EXPECT_NEAR(samples()[2], 0.25f, 0.011f);
    EXPECT_NEAR(stored().effectsVolume, 25, 1);
}

TEST_F(SettingsScreen, MuteSilencesTheMusicAndIsStored) {
    SettingsScene* screen = showSettings();
    screen::playMusic("home/music.wav");
    press(screen, "muteCallback", "musicMute");
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.0f);
    EXPECT_TRUE(stored().musicMuted);
    press(screen, "muteCallback", "effectsMute");
    EXPECT_TRUE(stored().effectsMuted);
    screen::playEffect("commons/btn_home.wav");
    // A muted effect is still played, with gain 0, so its call is the last in the log.
    EXPECT_FLOAT_EQ(audio().getCallLog().back().gain, 0.0f);
    press(screen, "muteCallback", "musicMute");
    // Full volume returns because muting leaves the chosen level alone and keeps its own flag.
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 1.0f);
    EXPECT_FALSE(stored().musicMuted);
}

TEST_F(SettingsScreen, DownloadSwitchesAndTheCacheSizeAreStored) {
    SettingsScene* screen = showSettings();
    screen->showPage("downloads");
    press(screen, "switchCallback", "autoDownloads");
    press(screen, "switchCallback", "tapDownloads");
    press(screen, "sizeCallback", "size500mb");
    const ParentSettings after = stored();
    EXPECT_FALSE(after.autoDownloads);
    EXPECT_FALSE(after.tapDownloads);
    // This is 524288000 bytes, which still fits in a 32-bit int.
    EXPECT_EQ(after.maxCacheSize, 500 * 1024 * 1024);
    EXPECT_EQ(after, settings());
    press(screen, "switchCallback", "autoDownloads");
    EXPECT_TRUE(stored().autoDownloads);
}

TEST_F(SettingsScreen, OnlyTheChosenPageShows) {
    SettingsScene* screen = showSettings();
    for (const char* page : SettingsScene::PAGES) {
        screen->showPage(page);
        // Checks each pair of pages, so a page left visible from the previous round fails as well
        // as a chosen one that stays hidden. The node's id is the page name plus "Page", such as
        // "weekPage".
        for (const char* other : SettingsScene::PAGES)
            EXPECT_EQ(screen->getBuilder()->getNodeById(std::string(other) + "Page")->isVisible(),
                      std::string(page) == other)
                << page << " " << other;
    }
}

TEST_F(SettingsScreen, WeekPageReadsTheGamesRecordAndClearHistoryAsksFirst) {
    const std::string games =
        GameHistory::path();
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Without std::fixed the stream would keep six significant digits and lose the 60 seconds
    // between the two times. The unnamed stream closes at the end of this statement, so the record
    // is on disk before the scene opens.
    std::ofstream(games) << std::fixed
                         << "{\"game\": \"keytar\", \"event\": \"open\", \"time\": " << now - 120
                         << "}\n{\"game\": \"keytar\", \"event\": \"close\", \"time\": " << now - 60
                         << "}\n";
    SettingsScene* screen = showSettings();
    // The summary arrives some frames after the page is shown, so this runs frames with short
    // sleeps and gives up after 5000 rounds. The loop ends at once if a week is present, so the
    // second call relies on the old one being gone.
    const auto readWeek = [&] {
        screen->showPage("week");
        for (int i = 0; i < 5000 && !screen->getWeek(); ++i) {
            frames(1);
            if (!screen->getWeek()) usleep(1000);
        }
        return screen->getWeek().has_value();
    };
    ASSERT_TRUE(readWeek());
    EXPECT_NEAR(screen->getWeek()->games.at("keytar").seconds, 60.0, 0.01);

    press(screen, "clearCallback", "clearHistory");
    EXPECT_TRUE(screen->isConfirming());
    press(screen, "confirmCallback", "confirmNo");
    EXPECT_FALSE(screen->isConfirming());
    EXPECT_GT(std::filesystem::file_size(games), 0u);

    press(screen, "clearCallback", "clearHistory");
    press(screen, "confirmCallback", "confirmYes");
    // Clearing empties the file but leaves it in place; file_size would throw if it were missing.
    EXPECT_EQ(std::filesystem::file_size(games), 0u);
    ASSERT_TRUE(readWeek());
    EXPECT_TRUE(screen->getWeek()->games.empty());
}

// The week's column beside the chart, for records from one short game to six games played
// a hundred times for hours: every line of it stays on the card, a margin inside its edges.
struct PlayedWeek {
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // or underscores.
    const char* name;
    std::vector<std::string> games;  // ids, each played `opens` times
    int opens;
    double secondsEach;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PlayedWeek.
void PrintTo(const PlayedWeek& week, std::ostream* os) {
    *os << week.name;
}
class WeekColumn : public SettingsScreen, public ::testing::WithParamInterface<PlayedWeek> {};

TEST_P(WeekColumn, EveryLineStaysInsideTheCardWithAMargin) {
    const PlayedWeek& week = GetParam();
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Sessions run one after another from five days ago. The largest case, 6 games × 99 rounds ×
    // 400 seconds, takes 237600 seconds or 2.75 days, so it still ends before now.
    double at = now - 5 * 86400.0;
    std::ofstream record(GameHistory::path());
    record << std::fixed;
    for (const std::string& game : week.games) {
        for (int k = 0; k < week.opens; ++k, at += week.secondsEach + 1.0)
            record << "{\"game\": \"" << game << "\", \"event\": \"open\", \"time\": " << at
                   << "}\n{\"game\": \"" << game
                   << "\", \"event\": \"close\", \"time\": " << at + week.secondsEach << "}\n";
    }
    // The stream stays in scope until the test ends, so without this close buffered lines could be
    // missing when the screen reads the record.
    record.close();
    SettingsScene* screen = showSettings();
    screen->showPage("week");
    for (int i = 0; i < 5000 && !screen->getWeek(); ++i) {
        frames(1);
        if (!screen->getWeek()) usleep(1000);
    }
    ASSERT_TRUE(screen->getWeek().has_value());
    frames(1);

    UiBuilder* builder = screen->getBuilder();
    // Carries the node's own rectangle through its transform into world units, so that labels and
    // card can be compared whatever their parents and scales.
    const auto worldBox = [](const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->getNodeToWorldTransform().apply(
            engine::Rect(0.0f, 0.0f, size.width, size.height));
    };
    // The card's picture has a soft shadow of 8 units around its white; 16 more of white stay
    // free.
    constexpr float MARGIN = 8.0f + 16.0f;
    const engine::Rect card = worldBox(builder->getNodeById("panel"));
    for (const char* id : {"weekTotalName", "weekTotal", "weekVideos", "weekGames"}) {
        // The cast gives null both for an absent node and for one that is not a Label; the
        // assertion below stops before either is used.
        const auto* text = dynamic_cast<const engine::Label*>(builder->getNodeById(id));
        ASSERT_NE(text, nullptr) << id;
        const engine::Rect box = worldBox(text);
        EXPECT_GE(box.getMinX(), card.getMinX() + MARGIN) << id << ": " << text->getString();
        EXPECT_LE(box.getMaxX(), card.getMaxX() - MARGIN) << id << ": " << text->getString();
        EXPECT_GE(box.getMinY(), card.getMinY() + MARGIN) << id << ": " << text->getString();
        EXPECT_LE(box.getMaxY(), card.getMaxY() - MARGIN) << id << ": " << text->getString();
        // A long line may be shrunk to fit, but not below three quarters of its size, so the
        // margins cannot be met with tiny text.
        EXPECT_GE(text->getScaleX(), 0.75f) << id << ": still readable";
    }
}

const PlayedWeek PLAYED_WEEKS[] = {
    {"OneShortGame", {"keytar"}, 1, 600.0},
    {"TheLongestNameForHours", {"whack"}, 99, 399.0},
    {"SixGamesForHoursEach",
     {"whack", "freedrawing", "tictactoe", "accordion", "xylofon", "painting"},
     99,
     399.0},
    {"AnUnnamedGame", {"a_game_id_without_a_name_in_the_layout"}, 12, 4000.0},
};
INSTANTIATE_TEST_SUITE_P(Records, WeekColumn, ::testing::ValuesIn(PLAYED_WEEKS),
                         [](const ::testing::TestParamInfo<PlayedWeek>& week) {
                             return std::string(week.param.name);
                         });

}  // namespace
