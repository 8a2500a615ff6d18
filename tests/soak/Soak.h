#pragma once
// The soak: one headless trel process taken through thousands of screen changes (the menu
// screens and the nine games, two seconds of virtual time each), its resident memory sampled
// from outside while it runs. Shared by the bounded test (tests/soak) and the full run
// (bench/soak).

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration-bundles/AppRun.h"

namespace trel_soak {

/// One step of the tour: what the script does and the scene it must reach ("" for a step that
/// stays on its screen, such as turning the park carousel).
struct Step {
    const char* command;
    const char* scene;
    bool tracked;  // the screen sends a "ScreenFlow:" event
};

// From the park selector on the colours park, through every game of the three parks, the
// menu screens and back to the park selector on the colours park: 26 screen changes. The
// grown-ups' screens are left out: their gate draws random directions.
inline const std::vector<Step>& cycle() {
    static const std::vector<Step> steps{
        {"tap @painting", "PaintingScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @freedrawing", "FreeDrawingScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @next", "", false},
        {"tap @keytar", "KeytarScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @drum", "DrumScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @xylofon", "XylofonScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @tuba", "TubaScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @accordion", "AccordionScene", true},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @next", "", false},
        {"tap @tictactoe", "TicTacToeScene", false},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @whack", "WhackAPuppetScene", false},
        {"tap @exit", "ParkSelectorScene", true},
        {"tap @next", "", false},
        {"tap @home", "HomeScene", true},
        {"tap @video", "VideoPlayerScene", true},
        {"tap @home", "HomeScene", true},
        {"tap @clip", "ClipsScene", true},
        {"tap @home", "HomeScene", true},
        {"tap @moreApps", "MoreAppsScene", true},
        {"key back", "HomeScene", true},
        {"tap @games", "ParkSelectorScene", true},
    };
    return steps;
}

/// The script for `changes` screen changes, and for each change the number of "ScreenFlow:"
/// events the log holds once it is done.
struct Script {
    std::string text;
    std::vector<long> eventsAfter;
};

inline Script makeScript(long changes) {
    Script script;
    script.text =
        "wait catalogue\nwait 5.2\nexpect scene HomeScene\ntap @games\nwait 2\n"
        "expect scene ParkSelectorScene\n";
    long events = 3;  // splash, home, park selector
    while (static_cast<long>(script.eventsAfter.size()) < changes) {
        for (const Step& step : cycle()) {
            if (static_cast<long>(script.eventsAfter.size()) == changes) break;
            script.text += std::string(step.command) + "\nwait 2\n";
            if (!*step.scene) continue;
            script.text += std::string("expect scene ") + step.scene + "\n";
            events += step.tracked;
            script.eventsAfter.push_back(events);
        }
    }
    script.text += "quit\n";
    return script;
}

struct Sample {
    long changes;  // screen changes done when it was taken
    long rssKb;
};

struct Result {
    int exitCode = -1;  // -1: killed at the time limit
    std::string output;
    std::vector<Sample> samples;
};

/// The process's resident set in KiB (0 when it cannot be read).
inline long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

/// Runs `changes` screen changes in `dir` (offline, a small frame so the renderer's cost
/// does not hide the app's), sampling memory every 20 ms; at most `seconds` of wall time.
inline Result run(long changes, const std::filesystem::path& dir, double seconds) {
    const Script script = makeScript(changes);
    trel_test::writeFile(dir / "soak.trel", script.text);
    const std::filesystem::path log = dir / "analytics.jsonl";
    const pid_t pid = trel_test::startApp(
        {"--headless", "--offline", "--script", (dir / "soak.trel").string(), "--data",
         (dir / "data").string(), "--analytics", log.string(), "--seed", "1", "--size", "320x240"},
        dir / "app.out");
    Result result;
    if (pid <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::ifstream in;
    std::string pending;
    long events = 0;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.output = trel_test::readFile(dir / "app.out");
            return result;
        }
        const long rss = residentKb(pid);
        // The log grows by whole lines; count the screen-flow events among the new ones.
        if (!in.is_open()) in.open(log, std::ios::binary);
        if (in.is_open()) {
            in.clear();
            char buf[65536];
            while (in.read(buf, sizeof buf), in.gcount() > 0) pending.append(buf, in.gcount());
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                events +=
                    pending.substr(0, end).find("\"name\": \"ScreenFlow:") != std::string::npos;
                pending.erase(0, end + 1);
            }
        }
        const long done =
            std::upper_bound(script.eventsAfter.begin(), script.eventsAfter.end(), events) -
            script.eventsAfter.begin();
        if (rss > 0) result.samples.push_back({done, rss});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = trel_test::readFile(dir / "app.out");
    return result;
}

/// The highest sample taken while the changes done were in [from, to).
inline long peakKb(const std::vector<Sample>& samples, long from, long to) {
    long peak = 0;
    for (const Sample& s : samples)
        if (s.changes >= from && s.changes < to) peak = std::max(peak, s.rssKb);
    return peak;
}

}  // namespace trel_soak
