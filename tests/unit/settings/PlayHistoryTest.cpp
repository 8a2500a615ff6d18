/*
 * Tests the weekly summary built from two logs of JSON lines, one with screens and plays, the
 * other with games opened and closed. Small builders write the log lines, the fixture stores them
 * in a temporary directory, and PlayHistory turns them into time per day, play counts and time per
 * game. One fixed week with known totals is checked through the direct call, the background thread
 * and a very large log. The remaining tests cover missing logs, the limit on bytes read, clearing
 * and cancelling.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/system/PlayHistory.h"

namespace {

namespace fs = std::filesystem;

// The fixture's clock: Saturday 2 January 2027, 12:00 UTC; the week runs from 27 December.
double utc(int month, int day, int hour, int minute, int second = 0) {
    // Only December belongs to 2026; any other month is taken as 2027. tm counts years from 1900
    // and months from 0, and timegm() reads the fields as UTC whatever the time zone is.
    std::tm when{};
    when.tm_year = (month == 12 ? 2026 : 2027) - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return static_cast<double>(timegm(&when));
}
const double NOW = utc(1, 2, 12, 0);

// One complete line with its newline, so the builders' results can simply be joined into a log.
std::string screenLine(double time) {
    return "{\"kind\": \"screen\", \"name\": \"Trel:Home\", \"value\": 0, \"time\": " +
           std::to_string(time) + "}\n";
}
// The category must equal one of those set in the fixture's sources for the play to count as a
// story or a clip.
std::string playLine(const char* category, const char* id, double time) {
    return std::string("{\"kind\": \"track\", \"category\": \"") + category +
           "\", \"action\": \"play\", \"label\": \"" + id +
           "\", \"value\": 1, \"time\": " + std::to_string(time) + "}\n";
}
std::string gameLine(const char* game, const char* event, double time) {
    return std::string("{\"game\": \"") + game + "\", \"event\": \"" + event +
           "\", \"time\": " + std::to_string(time) + "}\n";
}

class History : public ::testing::Test {
protected:
    void SetUp() override {
        // The summary's days start at midnight, so the zone is fixed to UTC to make the expected
        // day starts hold on any machine. The old value is kept for TearDown, and hadZone tells an
        // unset variable from an empty one.
        const char* zone = std::getenv("TZ");
        savedZone = zone ? zone : "";
        hadZone = zone != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the changed TZ; TearDown needs the same call after
        // restoring it.
        tzset();
        // mkdtemp() writes the final name into this buffer, so it has to be a modifiable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trel-history-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        sources.analyticsFile = dir + "/analytics.jsonl";
        sources.gamesFile = dir + "/games.jsonl";
        sources.storiesCategory = "Stories";
        sources.clipsCategory = "Clips";
    }
    void TearDown() override {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        fs::remove_all(dir);
    }

    // A week of play with one damaged line in each log.
    static std::string analytics() {
        // The cut line still ends in a newline, so it spoils only itself and the clip after it is
        // counted.
        return playLine("Stories", "story_old", utc(12, 20, 10, 0))             // before the week
               + screenLine(utc(12, 31, 23, 55)) + screenLine(utc(1, 1, 0, 5))  // over midnight
               + screenLine(utc(1, 1, 10, 0)) + playLine("Stories", "story_a", utc(1, 1, 10, 5)) +
               "{\"kind\": \"screen\", \"na\n"  // cut short
               + playLine("Clips", "clip_b", utc(1, 1, 10, 10)) + screenLine(utc(1, 2, 11, 0)) +
               playLine("Stories", "story_a", utc(1, 2, 11, 20));
    }
    static std::string games() {
        // Covers the ways a game can end: by its own close, by the opening of the next game, or
        // not yet. The line that is not JSON is the second of the two skipped ones.
        return gameLine("keytar", "open", utc(1, 2, 11, 20, 30)) +
               gameLine("keytar", "close", utc(1, 2, 11, 50, 30)) + "not json at all\n" +
               gameLine("drum", "open", utc(1, 2, 11, 55)) +  // its close is missing
               gameLine("painting", "open", utc(1, 2, 11, 58)) +
               gameLine("painting", "close", utc(1, 2, 11, 59)) +
               gameLine("tuba", "open", utc(1, 2, 11, 59, 30));  // still open: no time yet
    }
    // Appends, so the large-log test can add the week behind the old lines already in the file.
    void write(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }
    // Shared by the tests that reach the same week by different routes, so they must agree on each
    // figure.
    static void expectTheFixtureWeek(const WeekSummary& week) {
        EXPECT_EQ(week.dayStarts.front(), static_cast<int64_t>(utc(12, 27, 0, 0)));
        EXPECT_EQ(week.dayStarts.back(), static_cast<int64_t>(utc(1, 2, 0, 0)));
        // 31 December: 23:55..24:00; 1 January: 00:00..00:05 and 10:00..10:10; 2 January: 11:00
        // stands alone (20 min before the next), then 11:20 .. 11:59:30 in one stretch.
        const std::array<double, 7> expected = {0, 0, 0, 0, 300, 300 + 600, 2370};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_DOUBLE_EQ(week.secondsInApp[i], expected[i]) << "day " << i;
        // story_old was played before the week began and must not appear; story_a was played on
        // two days.
        EXPECT_EQ(week.stories, (std::map<std::string, int>{{"story_a", 2}}));
        EXPECT_EQ(week.clips, (std::map<std::string, int>{{"clip_b", 1}}));
        ASSERT_EQ(week.games.size(), 4u);
        EXPECT_EQ(week.games.at("keytar").opens, 1);
        EXPECT_DOUBLE_EQ(week.games.at("keytar").seconds, 1800);
        // From 11:55 to the opening of painting at 11:58.
        EXPECT_DOUBLE_EQ(week.games.at("drum").seconds, 180);  // closed by the next open
        EXPECT_DOUBLE_EQ(week.games.at("painting").seconds, 60);
        EXPECT_EQ(week.games.at("tuba").opens, 1);
        // The game still open counts as one opening, but the time from 11:59:30 to NOW is not
        // added.
        EXPECT_DOUBLE_EQ(week.games.at("tuba").seconds, 0);
        EXPECT_TRUE(week.complete);
    }

    std::string dir;
    PlayHistory::Sources sources;
    std::string savedZone;
    bool hadZone = false;
};

TEST_F(History, WeekFromTheLogsWithDurationsAndCountsExactAndDamagedLinesSkipped) {
    write(sources.analyticsFile, analytics());
    write(sources.gamesFile, games());
    const WeekSummary week = PlayHistory::summarise(sources, NOW);
    expectTheFixtureWeek(week);
    // One damaged line from each log.
    EXPECT_EQ(week.skippedLines, 2);
    EXPECT_DOUBLE_EQ(week.totalSeconds(), 300 + 900 + 2370);
}

TEST_F(History, MissingLogsGiveAnEmptyWeek) {
    // Neither file was written. That is the normal state before the first play, not an error.
    const WeekSummary week = PlayHistory::summarise(sources, NOW);
    EXPECT_DOUBLE_EQ(week.totalSeconds(), 0);
    EXPECT_TRUE(week.stories.empty() && week.clips.empty() && week.games.empty());
    EXPECT_EQ(week.bytesRead, 0u);
}

TEST_F(History, A200MiBLogIsReadOnlyWithinTheBound) {
    // 200 MiB: a sparse start, then 20 MiB of old lines, then the week.
    constexpr uint64_t MiB = 1024 * 1024;
    {
        std::ofstream out(sources.analyticsFile, std::ios::binary);
        // Seeking past the end leaves a gap that reads as zeros and, where the file system allows
        // it, takes no disk space. The block closes the stream, so its data is written before the
        // week is appended.
        out.seekp(static_cast<std::streamoff>(180 * MiB));
        std::string old;
        while (old.size() < MiB) old += playLine("Stories", "story_old", utc(12, 1, 9, 0));
        // Each copy is a little over 1 MiB, since the loop above stops only once the size is
        // reached. That puts the file above 200 MiB.
        for (int i = 0; i < 20; ++i) out << old;
    }
    write(sources.analyticsFile, analytics());
    write(sources.gamesFile, games());
    ASSERT_GT(fs::file_size(sources.analyticsFile), 200 * MiB);

    const WeekSummary week = PlayHistory::summarise(sources, NOW);
    expectTheFixtureWeek(week);
    // The bound applies to the large log; the small games file comes on top of it.
    EXPECT_LE(week.bytesRead, PlayHistory::kMaxBytes + fs::file_size(sources.gamesFile));
    EXPECT_EQ(week.skippedLines, 2);  // the line cut by the bound is dropped, not counted
}

TEST_F(History, TheBoundDropsOlderLines) {
    write(sources.analyticsFile, analytics());
    // Room for the last line and 5 bytes of the one before. That fragment is dropped, so story_a
    // counts once and not twice.
    sources.maxBytes = playLine("Stories", "story_a", utc(1, 2, 11, 20)).size() + 5;
    const WeekSummary week = PlayHistory::summarise(sources, NOW);
    EXPECT_EQ(week.stories, (std::map<std::string, int>{{"story_a", 1}}));  // the last line only
    EXPECT_TRUE(week.clips.empty());
    EXPECT_LE(week.bytesRead, sources.maxBytes);
}

TEST_F(History, ClearHistoryEmptiesBothLogsAndLaterLinesStartThem) {
    write(sources.analyticsFile, analytics());
    write(sources.gamesFile, games());
    // Append mode puts each write at the current end of the file. After the clearing that is byte
    // 0, so the next line starts the log again.
    std::ofstream writer(sources.analyticsFile,
                         std::ios::binary | std::ios::app);  // the app's own, open
    ASSERT_TRUE(PlayHistory::clear(sources));
    EXPECT_EQ(fs::file_size(sources.analyticsFile), 0u);
    EXPECT_EQ(fs::file_size(sources.gamesFile), 0u);
    const WeekSummary week = PlayHistory::summarise(sources, NOW);
    EXPECT_DOUBLE_EQ(week.totalSeconds(), 0);
    EXPECT_TRUE(week.stories.empty() && week.games.empty());

    const std::string later = screenLine(utc(1, 2, 11, 59));
    writer << later << std::flush;
    // Holds only if clear() empties the file in place. If it put a new file there, the open writer
    // would go on writing to the old one.
    EXPECT_EQ(fs::file_size(sources.analyticsFile), later.size());
}

TEST_F(History, SummaryIsReadOnItsOwnThreadAndHandedOverOnce) {
    write(sources.analyticsFile, analytics());
    write(sources.gamesFile, games());
    PlayHistory history;
    history.start(sources, NOW);
    std::optional<WeekSummary> week;
    // take() gives nothing until the summary is ready, so it is polled every millisecond, with a
    // limit that ends the test if the thread never delivers.
    for (int i = 0; i < 5000 && !week; ++i) {
        week = history.take();
        if (!week) usleep(1000);
    }
    ASSERT_TRUE(week.has_value());
    expectTheFixtureWeek(*week);
    // The first successful take() hands the result over, so a second one finds nothing.
    EXPECT_FALSE(history.take().has_value());
}

TEST_F(History, LeavingWhileReadingCancelsAndWaits) {
    write(sources.analyticsFile, analytics());
    {
        PlayHistory history;
        history.start(sources, NOW);
        history.start(sources, NOW);  // a second start cancels the first
    }                                 // destroyed while reading: joined, nothing left running
    // Reaching this point is the check: neither the second start nor the destructor may hang or
    // crash while a read is under way.
    SUCCEED();
}

}  // namespace
