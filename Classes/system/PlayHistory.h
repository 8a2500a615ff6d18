#pragma once
// What the child played in the last seven days, read on the device from two local logs and
// shown to the parents; nothing leaves the device.
//
// The logs (JSON lines, one object per line, each with "time" in seconds since the epoch):
//   - the analytics log (the platform's local one): a story or clip watched is a "track" line
//     with the category of its list (the configuration's "TrackingVideoId" / "TrackingClipId"),
//     the action "play" and the bundle id as "label";
//   - the games record (GameHistory): {"game": ID, "event": "open"|"close"}.
//
// The summary, over the seven local days that end with today:
//   - time in the app per day: every line of either log is a moment the app was in use, and a
//     game's open..close span is in use throughout; moments no more than kSessionGap apart
//     join into one stretch of use, and the stretches are cut at local midnights;
//   - stories and clips watched: the plays per bundle id;
//   - games: opens per game id, and the time from each open to the next line of the games
//     record (its close, or, when the close is missing because the app was ended, the next
//     open); an open on the record's last line has no close yet and counts no time.
// Reading is bounded: at most `maxBytes` at the end of each log (older lines are not read, the
// first partial line is dropped), and a line that is not a flat JSON object with a numeric
// "time" is skipped and counted.
//
// summarise() and clear() may run on any thread; a PlayHistory object starts one summary on
// its own thread and hands it to the main thread when asked.

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>

struct WeekSummary {
    static constexpr int kDays = 7;
    struct Game {
        int opens = 0;
        double seconds = 0.0;
    };

    /// Local midnight beginning each day (seconds since the epoch), oldest first; the last is
    /// today.
    std::array<int64_t, kDays> dayStarts{};
    std::array<double, kDays> secondsInApp{};
    std::map<std::string, int> stories;  // bundle id → plays
    std::map<std::string, int> clips;
    std::map<std::string, Game> games;  // game id → opens and time
    int skippedLines = 0;               // lines that could not be read
    uint64_t bytesRead = 0;             // of both logs together
    bool complete = true;               // false when the reading was cancelled

    double totalSeconds() const;
};

class PlayHistory {
public:
    static constexpr double kSessionGap = 15.0 * 60.0;          // seconds
    static constexpr uint64_t kMaxBytes = 16ull * 1024 * 1024;  // read at the end of each log

    struct Sources {
        std::string analyticsFile;  // empty: none kept on this platform
        std::string gamesFile;
        std::string storiesCategory;
        std::string clipsCategory;
        uint64_t maxBytes = kMaxBytes;
    };

    /// The week that ends with the local day of `now` (seconds since the epoch). `cancel`, when
    /// set while reading, ends it early with complete == false.
    static WeekSummary summarise(const Sources& sources, double now,
                                 const std::atomic<bool>* cancel = nullptr);
    /// Empties both logs (lines written afterwards are kept); false when one could not be
    /// emptied.
    static bool clear(const Sources& sources);

    PlayHistory() = default;
    /// Cancels a running summary and waits for its thread.
    ~PlayHistory();
    PlayHistory(const PlayHistory&) = delete;
    PlayHistory& operator=(const PlayHistory&) = delete;

    /// Starts summarise(sources, now) on a thread of its own; a running one is cancelled first.
    void start(const Sources& sources, double now);
    /// The summary once it is ready (once per start), else nothing; never waits.
    std::optional<WeekSummary> take();
    bool isRunning() const { return running.valid(); }

private:
    void stop();

    std::atomic<bool> cancel{false};
    std::future<WeekSummary> running;
};
