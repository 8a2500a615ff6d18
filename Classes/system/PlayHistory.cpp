/*
 * Reads the ends of two JSON-lines logs and boils them down to a week of plays, time per game and
 * time in the app per day. summarise() gets its lines from readTail(), parses each with
 * parseLine(), collects spans of use, then merges them and shares them out over local days.
 * start() runs this on a worker thread and take() is polled for the result; stop() ends a run
 * early through the cancel flag, which the worker reads. start(), take() and stop() use the future
 * without a lock, so they belong on one thread.
 */
#include "Classes/system/PlayHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// One line's fields: texts and numbers (JSON's other values make the line unreadable).
struct Fields {
    std::map<std::string, std::string> texts;
    std::map<std::string, double> numbers;
};

// '\r' counts as space, so lines ending in CR LF parse too.
void skipSpace(std::string_view s, size_t& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r')) ++at;
}

// Expects at on the opening quote and, on success, leaves it just past the closing one. A text
// that ends before its closing quote fails.
bool readString(std::string_view s, size_t& at, std::string& out) {
    if (at >= s.size() || s[at] != '"') return false;
    out.clear();
    for (++at; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= s.size()) return false;
        switch (s[at]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
                // Only our own control characters are written this way; keep a stand-in.
                if (at + 4 >= s.size()) return false;
                // From the 'u' this lands on the last of the four digits; the loop's own step then
                // moves past it. The digits themselves are not checked.
                at += 4;
                out += '?';
                break;
            default:
                out += s[at];  // \" \\ \/
        }
    }
    return false;
}

/// A flat JSON object of strings and numbers; false for anything else.
bool parseLine(std::string_view s, Fields& fields) {
    size_t at = 0;
    skipSpace(s, at);
    if (at >= s.size() || s[at++] != '{') return false;
    skipSpace(s, at);
    if (at < s.size() && s[at] == '}') return false;  // nothing in it, not even a time
    std::string key, text;
    while (true) {
        skipSpace(s, at);
        if (!readString(s, at, key)) return false;
        skipSpace(s, at);
        if (at >= s.size() || s[at++] != ':') return false;
        skipSpace(s, at);
        if (at < s.size() && s[at] == '"') {
            if (!readString(s, at, text)) return false;
            // A key given twice keeps its last value; texts and numbers are held apart, so a
            // "time" written as text does not count as a time.
            fields.texts[key] = text;
        } else {
            // Copied because strtod needs a NUL at the end, which a string_view does not promise;
            // 40 characters bound the copy.
            const std::string number(s.substr(at, std::min<size_t>(40, s.size() - at)));
            char* end = nullptr;
            const double value = std::strtod(number.c_str(), &end);
            // Words such as true or null, and nested objects, leave end at the start and fail
            // here. strtod does accept "nan" and "inf", hence the test for a finite value.
            if (end == number.c_str() || !std::isfinite(value)) return false;
            at += static_cast<size_t>(end - number.c_str());
            fields.numbers[key] = value;
        }
        skipSpace(s, at);
        if (at >= s.size()) return false;
        if (s[at] == '}') break;
        if (s[at++] != ',') return false;
    }
    // Steps over the closing brace; anything but space after it makes the line unreadable.
    skipSpace(s, ++at);
    return at == s.size();
}

/// Calls `line` for every whole line of the last `maxBytes` of `path`; answers the bytes read.
uint64_t readTail(const std::string& path, uint64_t maxBytes, const std::atomic<bool>* cancel,
                  const std::function<void(std::string_view)>& line) {
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    // With 3,000,000 bytes in the file and a bound of 1,000,000, reading starts at 2,000,000; a
    // file within the bound is read from 0.
    const long start = size > static_cast<long>(maxBytes) ? size - static_cast<long>(maxBytes) : 0;
    std::fseek(file, start, SEEK_SET);
    bool partial = start > 0;  // the first line was cut by the bound: it is not read
    uint64_t read = 0;
    // Carries the beginning of a line from one chunk to the next, so a line may span several. The
    // view handed to the callback points into it and is valid only during that call.
    std::string pending;
    std::vector<char> chunk(static_cast<size_t>(std::min<uint64_t>(maxBytes, 1 << 20)));
    // The bound also holds when the file grows during the reading. Cancelling is noticed between
    // chunks, thus after at most 1 MiB more.
    while (read < maxBytes && !(cancel && cancel->load())) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), maxBytes - read));
        const size_t got = std::fread(chunk.data(), 1, want, file);
        if (got == 0) break;
        read += got;
        size_t from = 0;
        for (size_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') continue;
            pending.append(chunk.data() + from, i - from);
            if (!partial) line(pending);
            // Cleared at the first newline, from which point lines are whole. The line before it
            // is dropped even if the bound happened to fall exactly on its start.
            partial = false;
            pending.clear();
            from = i + 1;
        }
        pending.append(chunk.data() + from, got - from);
    }
    if (!pending.empty() && !partial) line(pending);  // a last line without its newline
    std::fclose(file);
    return read;
}

/// Local midnight of the day `days` after the one holding `when`.
int64_t localMidnight(std::time_t when, int days) {
    std::tm day{};
    localtime_r(&when, &day);
    // May leave the month, e.g. the 3rd less 6 days is day -3; mktime carries this into the month
    // before.
    day.tm_mday += days;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    // Lets mktime find out whether summer time holds on that day. Adding 86400 seconds per day
    // instead would miss midnight where a day has 23 or 25 hours.
    day.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&day));
}

struct Span {
    double from, to;
};

}  // namespace

double WeekSummary::totalSeconds() const {
    double total = 0.0;
    for (double seconds : secondsInApp) total += seconds;
    return total;
}

WeekSummary PlayHistory::summarise(const Sources& sources, double now,
                                   const std::atomic<bool>* cancel) {
    WeekSummary week;
    const auto today = static_cast<std::time_t>(std::floor(now));
    // The last slot is today and the first lies kDays - 1 days back, so the starts ascend.
    for (int i = 0; i < WeekSummary::kDays; ++i)
        week.dayStarts[static_cast<size_t>(i)] = localMidnight(today, i - (WeekSummary::kDays - 1));
    const auto first = static_cast<double>(week.dayStarts.front());
    const auto end = static_cast<double>(localMidnight(today, 1));
    // Half open, so a time at midnight belongs to the day it begins and tomorrow's midnight is
    // outside.
    const auto inWeek = [first, end](double t) { return t >= first && t < end; };

    std::vector<Span> used;  // moments (empty spans) and games' spans
    week.bytesRead +=
        readTail(sources.analyticsFile, sources.maxBytes, cancel, [&](std::string_view text) {
            Fields fields;
            if (!parseLine(text, fields) || !fields.numbers.count("time")) {
                ++week.skippedLines;
                return;
            }
            const double time = fields.numbers["time"];
            if (!inWeek(time)) return;
            // Any readable line of the week shows that the app was in use then, whether or not it
            // is a play.
            used.push_back({time, time});
            // Looking up an absent key yields an empty text, which matches neither word, so such a
            // line ends here.
            if (fields.texts["kind"] != "track" || fields.texts["action"] != "play") return;
            const std::string& category = fields.texts["category"];
            if (category == sources.storiesCategory)
                ++week.stories[fields.texts["label"]];
            else if (category == sources.clipsCategory)
                ++week.clips[fields.texts["label"]];
        });

    struct Open {
        std::string game;
        double time;
    };
    // At most one game is open, and the next readable line ends it whichever game that line names:
    // A opened at 100 and B at 160 gives A 60 seconds. A game with no line after it counts as
    // opened but gets no seconds.
    std::optional<Open> open;  // the game opened last, until the next line
    week.bytesRead +=
        readTail(sources.gamesFile, sources.maxBytes, cancel, [&](std::string_view text) {
            Fields fields;
            const std::string* event = nullptr;
            if (parseLine(text, fields) && fields.numbers.count("time") &&
                fields.texts.count("game"))
                event = &fields.texts["event"];
            // Returns before open is touched, so an unreadable line between an "open" and its
            // "close" does not cut the game's time.
            if (!event || (*event != "open" && *event != "close")) {
                ++week.skippedLines;
                return;
            }
            const double time = fields.numbers["time"];
            if (open) {
                // A game opened before the week is not credited, nor is one whose next line
                // carries an earlier time, as after the clock was set back; the seconds would be
                // negative.
                if (inWeek(open->time) && time >= open->time) {
                    week.games[open->game].seconds += time - open->time;
                    used.push_back({open->time, time});
                }
                open.reset();
            }
            if (inWeek(time)) used.push_back({time, time});
            if (*event == "open") {
                open = Open{fields.texts["game"], time};
                if (inWeek(time)) ++week.games[open->game].opens;
            }
        });
    // False tells the caller that the run was cancelled and the figures may cover only part of the
    // files.
    week.complete = !(cancel && cancel->load());

    // Stretches of use: spans that overlap or lie within the session gap of each other.
    std::sort(used.begin(), used.end(),
              [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> stretches;
    // Relies on the sort by start: only the last stretch can still take in the next span.
    for (const Span& span : used) {
        if (!stretches.empty() && span.from <= stretches.back().to + kSessionGap)
            stretches.back().to = std::max(stretches.back().to, span.to);
        else
            stretches.push_back(span);
    }
    // A stretch is shared out over the days it touches: 23:50 to 00:20 gives 10 minutes to the
    // first day and 20 to the second. Days it misses have an overlap of 0 or less, and a lone
    // moment adds no time.
    for (const Span& stretch : stretches)
        for (int i = 0; i < WeekSummary::kDays; ++i) {
            const auto from = static_cast<double>(week.dayStarts[static_cast<size_t>(i)]);
            const double to = i + 1 < WeekSummary::kDays
                                  ? static_cast<double>(week.dayStarts[static_cast<size_t>(i + 1)])
                                  : end;
            const double overlap = std::min(stretch.to, to) - std::max(stretch.from, from);
            if (overlap > 0) week.secondsInApp[static_cast<size_t>(i)] += overlap;
        }
    return week;
}

// A file that does not exist counts as cleared, and a failure on the first does not keep the
// second from being emptied.
bool PlayHistory::clear(const Sources& sources) {
    bool cleared = true;
    for (const std::string* path : {&sources.analyticsFile, &sources.gamesFile}) {
        std::error_code error;
        // Emptied in place: the writers append (O_APPEND), so their next line starts the file.
        if (!path->empty() && fs::exists(*path, error)) {
            fs::resize_file(*path, 0, error);
            cleared = cleared && !error;
        }
    }
    return cleared;
}

// The worker reads this object's cancel flag, so it must have ended before the members go.
PlayHistory::~PlayHistory() {
    stop();
}

// Blocks until the worker has returned, and its result is discarded. The flag is lowered only
// after the wait: earlier, the worker might miss it; left up, it would cancel the next run at
// once.
void PlayHistory::stop() {
    if (!running.valid()) return;
    cancel = true;
    running.wait();
    running = {};
    cancel = false;
}

// Ends a run still going before starting another, so two never share the flag. The sources and the
// time are copied into the task, and the caller's need not outlive the call.
void PlayHistory::start(const Sources& sources, double now) {
    stop();
    running = std::async(std::launch::async,
                         [this, sources, now] { return summarise(sources, now, &cancel); });
}

// Does not block: the wait of zero seconds only asks whether the run has ended. A result is handed
// out once; afterwards, as before any start(), the answer is nullopt.
std::optional<WeekSummary> PlayHistory::take() {
    if (!running.valid() || running.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    WeekSummary week = running.get();
    running = {};
    return week;
}
