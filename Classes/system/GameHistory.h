#pragma once
// A record, kept on the device, of the games a child opened and left: the JSON-lines file
// "games.jsonl" in the writable directory, one line per event,
//     {"game": "keytar", "event": "open", "time": 1767380000.123}
//     {"game": "keytar", "event": "close", "time": 1767380042.456}
// with `time` in Unix seconds to the millisecond. Lines are only ever appended; nothing is
// sent anywhere. The parents' summary reads this file.
//
// A plain object (AppState holds the app's one); main thread only.

#include <functional>
#include <string>

class GameHistory {
public:
    static constexpr const char* FILE_NAME = "games.jsonl";

    /// Unix seconds; the system clock unless a test sets another.
    using Clock = std::function<double()>;

    /// Appends the line of `event` ("open" or "close") of game `gameId` at the clock's time. A
    /// file that cannot be written loses the line (one warning), never the game.
    void opened(const std::string& gameId) { append(gameId, "open"); }
    void closed(const std::string& gameId) { append(gameId, "close"); }

    /// The file: the engine's writable directory + FILE_NAME.
    static std::string path();

    /// Replaces the clock (an empty one restores the system clock).
    void setClock(Clock clock) { this->clock = std::move(clock); }

private:
    void append(const std::string& gameId, const char* event) const;

    Clock clock;
};
