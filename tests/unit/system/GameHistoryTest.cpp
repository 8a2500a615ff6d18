/*
 * Checks the file to which GameHistory appends a line when a game opens or closes, mostly by
 * comparing the whole text, so that spacing, field order and the number of lines all count. Most
 * tests replace the clock through setClock, often with a lambda that reads a local `now` by
 * reference. Changing that variable between two calls moves time on without waiting.
 */
#include "Classes/system/GameHistory.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "engine/io/FileUtils.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::readFile;
using trel_test::SystemTest;
using GameHistoryTest = SystemTest;

TEST_F(GameHistoryTest, OpeningAndLeavingAppendOneLineEachWithTheClocksTimeInMilliseconds) {
    GameHistory history;
    // Has more digits than are kept: .1234 is written as .123, while the .9 below is filled up to
    // .900.
    double now = 1767380000.1234;
    history.setClock([&now] { return now; });
    history.opened("keytar");
    now = 1767380042.9;
    history.closed("keytar");
    EXPECT_EQ(GameHistory::path(), writablePath() + "games.jsonl");
    EXPECT_EQ(readFile(writable / "games.jsonl"),
              "{\"game\": \"keytar\", \"event\": \"open\", \"time\": 1767380000.123}\n"
              "{\"game\": \"keytar\", \"event\": \"close\", \"time\": 1767380042.900}\n");
}

TEST_F(GameHistoryTest, LinesAreAddedAfterThoseOfEarlierRuns) {
    // Stands for an earlier run; it would be lost if the file were emptied on opening.
    trel_test::writeFile(writable / "games.jsonl",
                         "{\"game\": \"drum\", \"event\": \"open\", \"time\": 1.000}\n");
    GameHistory history;
    history.setClock([] { return 2.0; });
    history.opened("tictactoe");
    EXPECT_EQ(readFile(writable / "games.jsonl"),
              "{\"game\": \"drum\", \"event\": \"open\", \"time\": 1.000}\n"
              "{\"game\": \"tictactoe\", \"event\": \"open\", \"time\": 2.000}\n");
}

TEST_F(GameHistoryTest, WithoutATestClockTheTimeIsNow) {
    GameHistory history;
    const double before = static_cast<double>(std::time(nullptr));
    history.opened("whack");
    const std::string line = readFile(writable / "games.jsonl");
    const std::string key = "\"time\": ";
    const size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    const double time = std::stod(line.substr(at + key.size()));
    // `before` is in whole seconds, and the slack of one second allows for clocks that differ
    // slightly. The upper limit is wide but still rules out a wrong unit such as milliseconds.
    EXPECT_GE(time, before - 1.0);
    EXPECT_LE(time, before + 3600.0);
}

TEST_F(GameHistoryTest, TheBackgroundClosesTheGameOnScreenAndComingBackOpensItAgain) {
    GameHistory history;
    double now = 10.0;
    history.setClock([&now] { return now; });
    history.appHidden();  // no game on screen: nothing
    history.opened("drum");
    now = 20.0;
    history.appHidden();
    history.appHidden();  // once only
    now = 30.0;
    history.appShown();
    history.appShown();
    now = 40.0;
    history.appHidden();
    // The close was written at 40, so this call adds no line. It must still forget the game, or
    // the appShown after it would write an "open" at 50.
    now = 50.0;
    history.closed("drum");  // the app ended in the background: closed already
    history.appShown();      // nothing on screen any more
    const std::string drum = "{\"game\": \"drum\", \"event\": ";
    EXPECT_EQ(readFile(writable / "games.jsonl"),
              drum + "\"open\", \"time\": 10.000}\n" + drum + "\"close\", \"time\": 20.000}\n" +
                  drum + "\"open\", \"time\": 30.000}\n" + drum + "\"close\", \"time\": 40.000}\n");
}

TEST_F(GameHistoryTest, AGameIdIsWrittenAsAJsonString) {
    GameHistory history;
    history.setClock([] { return 0.0; });
    history.opened("odd\"id\\");
    EXPECT_EQ(readFile(writable / "games.jsonl"),
              "{\"game\": \"odd\\\"id\\\\\", \"event\": \"open\", \"time\": 0.000}\n");
}

TEST_F(GameHistoryTest, AFileThatCannotBeWrittenLosesTheLineOnly) {
    // A directory cannot be opened for writing even by root, so the failure does not depend on who
    // runs the test.
    std::filesystem::create_directories(writable / "games.jsonl");  // a folder in its place
    GameHistory history;
    testing::internal::CaptureStderr();
    history.opened("painting");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("games.jsonl"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(writable / "games.jsonl"));
}

}  // namespace
