#pragma once
// A record, kept on the device, of the games a child opened and left: the JSON-lines file
// "games.jsonl" in the writable directory, one line per event,
//     {"game": "keytar", "event": "open", "time": 1767380000.123}
//     {"game": "keytar", "event": "close", "time": 1767380042.456}
// with `time` in Unix seconds to the millisecond. A game in front when the app goes to the
// background is closed then and opened again when the app comes back. Lines are only ever
// appended; nothing is sent anywhere. The parents' summary reads this file.
//
// A plain object (AppState holds the app's one); main thread only.

#include <functional>
#include <string>

class GameHistory {
public:
    static constexpr const char* FILE_NAME = "games.jsonl";

    /// Unix seconds; the system clock unless a test sets another.
    using Clock = std::function<double()>;

    /// Game `gameId` came on screen: its "open" line at the clock's time. A file that cannot
    /// be written loses the line (one warning), never the game.
    void opened(const std::string& gameId);
    /// Game `gameId` left the screen: its "close" line, unless the app's going to the
    /// background already closed it.
    void closed(const std::string& gameId);
    /// The app went to the background: the game on screen (if any) gets its "close" line, as
    /// the process may end there without another word.
    void appHidden();
    /// The app came back: the game that was on screen gets an "open" line again.
    void appShown();

    /// The file: the engine's writable directory + FILE_NAME.
    static std::string path();

    /// Replaces the clock (an empty one restores the system clock).
    void setClock(Clock clock) { this->clock = std::move(clock); }

private:
    void append(const std::string& gameId, const char* event) const;

    Clock clock;
    std::string onScreen;  // the game opened and not yet left; empty when none
    bool hidden = false;   // onScreen was closed by appHidden
};
