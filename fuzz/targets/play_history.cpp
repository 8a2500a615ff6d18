// The week's summary on arbitrary logs: the input is the analytics log and, after the first NUL
// byte, the games record, read within a small bound. Whatever they hold, the reading stays
// within the bound, every day has between none and all of its time, and counts are positive.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/system/PlayHistory.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string analytics = input.substr(0, nul);
    const std::string games = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    PlayHistory::Sources sources;
    sources.analyticsFile = fuzz::writeScratch(
        "analytics.jsonl", reinterpret_cast<const uint8_t*>(analytics.data()), analytics.size());
    sources.gamesFile = fuzz::writeScratch(
        "games.jsonl", reinterpret_cast<const uint8_t*>(games.data()), games.size());
    sources.storiesCategory = "Stories";
    sources.clipsCategory = "Clips";
    sources.maxBytes = 2048;
    // A fixed "now" a little after the times the seeds hold.
    const WeekSummary week = PlayHistory::summarise(sources, 1798891200.0);
    fuzz::check(week.bytesRead <= 2 * sources.maxBytes, "a log was read beyond the bound");
    for (size_t i = 0; i < week.secondsInApp.size(); ++i) {
        const double day = i + 1 < week.dayStarts.size()
                               ? static_cast<double>(week.dayStarts[i + 1] - week.dayStarts[i])
                               : 25 * 3600.0;
        fuzz::check(week.secondsInApp[i] >= 0 && week.secondsInApp[i] <= day,
                    "a day holds more than its time");
    }
    for (const auto* counts : {&week.stories, &week.clips})
        for (const auto& [id, plays] : *counts)
            fuzz::check(plays > 0, "a video was watched no times");
    for (const auto& [id, game] : week.games)
        fuzz::check(game.opens >= 0 && game.seconds >= 0, "a game has a negative count or time");
    return 0;
}
