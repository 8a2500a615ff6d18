/*
 * Runs a test script line by line, sending each line either to the headless host or to the app
 * commands implemented here. runScript splits a line into words, isAppCommand picks the side, and
 * runAppCommand carries out the app's own waits and sound check. Those helpers report through
 * strings: an empty one means success, and other text is the failure that runScript prints with
 * the path and line number. The waits share one polling loop bounded by real time, because what
 * they wait for does not follow the virtual clock.
 */
#include "Classes/main/ScriptCommands.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/base/Scheduler.h"
#include "engine/host/HeadlessHost.h"
#include "engine/scene/SceneManager.h"

namespace script {

namespace {

// The time-out message in waitRealTime and the help text below both spell out 60 s, so all three
// have to change together.
constexpr double REAL_WAIT_LIMIT_SECONDS = 60.0;

constexpr const char* APP_COMMANDS =
    R"(  wait catalogue          waits (real time, at most 60 s, no frames) until the bundle
                          catalogue's start-up work has finished, so that the splash
                          leaves when its jingle ends
  wait bundle ID          waits (real time, at most 60 s, no frames) until bundle ID is
                          unpacked
  wait video              a video must be playing: steps frames (the in-app player's; real
                          time, at most 60 s) until the player ends, failing if the app
                          drew a frame of its own meanwhile
  expect music VOLUME     a background track is playing (not paused) and is heard at
                          VOLUME (0..1, within 0.005) on the virtual sound backend
)";

/// Runs the main-thread queue (real time, bounded) until `done` answers true or `failed` a
/// message; answers "" or the message.
std::string waitRealTime(const std::function<bool()>& done,
                         const std::function<std::string()>& failed,
                         const std::function<void()>& step = nullptr) {
    auto& manager = engine::SceneManager::getInstance();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(REAL_WAIT_LIMIT_SECONDS);
    // The deadline is tested only between passes, so a step that takes long can overrun it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (step) {
            step();
        } else {
            manager.getScheduler()->runFunctionsInMainThread();
        }
        // Success is tested before failure: if one step both ends the wait and trips the failure
        // test, the wait succeeds. Testing after the step also lets work just run from the queue
        // count in the same pass.
        if (done()) return "";
        if (std::string message = failed(); !message.empty()) return message;
        // The pause keeps the loop from spinning and leaves other threads time to work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "nothing happened within 60 s";
}

std::string noFailure() { return {}; }

/// "expect music VOLUME": what the virtual backend's track is heard at.
std::string expectMusic(const std::string& volumeText) {
    char* end = nullptr;
    const double volume = std::strtod(volumeText.c_str(), &end);
    // The whole word must be a number: "abc" stops at its start and "0.5x" leaves "x" unread, so
    // both are refused.
    if (end == volumeText.c_str() || *end != '\0') return "expected \"expect music VOLUME\" (0..1)";
    const engine::VirtualAudioBackend* audio =
        engine::AudioEngine::getInstance().getVirtualBackend();
    if (!audio) return "the virtual sound backend is not in use";
    // A paused track can still have a file name, so the pause is tested separately.
    if (audio->getBackgroundMusicFile().empty() || audio->isBackgroundMusicPaused())
        return "no background music is playing";
    const double heard = audio->getBackgroundMusicVolume();
    // With 0.35 expected, 0.354 passes and 0.356 fails, and the message gives the level actually
    // heard.
    if (std::fabs(heard - volume) > 0.005)
        return audio->getBackgroundMusicFile() + " is heard at " + std::to_string(heard);
    return "";
}

/// "" when the app command on `words` succeeded, else the failure.
std::string runAppCommand(const std::vector<std::string>& words, engine::HeadlessHost& host) {
    auto& manager = engine::SceneManager::getInstance();
    System* system = System::getInstance();
    if (words[0] == "expect")
        return words.size() == 3 ? expectMusic(words[2]) : "expected \"expect music VOLUME\"";
    if (words.size() == 2 && words[1] == "video") {
        if (!system->isPlayingVideo()) return "no video is playing";
        // Taken before the first step, so a single app frame during playback changes the count and
        // fails the wait.
        const uint64_t framesBefore = manager.getTotalFrames();
        return waitRealTime([system] { return !system->isPlayingVideo(); },
                            [&manager, framesBefore]() -> std::string {
                                if (manager.getTotalFrames() != framesBefore || manager.isAnimating())
                                    return "frames ran while the video played";
                                return "";
                            },
                            // Host frames: the main-thread queue and the in-app player's
                            // pictures (the app's own frames stay stopped).
                            [&host] { host.stepFrames(1); });
    }
    if (words.size() == 2 && words[1] == "catalogue")
        return waitRealTime([] { return AppBundles::get()->finishedStart(); }, noFailure);
    if (words.size() == 3 && words[1] == "bundle") {
        const std::string id = words[2];
        return waitRealTime([id] { return AppBundles::get()->catalogue().isUnpacked(id); },
                            noFailure);
    }
    return "expected \"wait catalogue\", \"wait bundle ID\" or \"wait video\"";
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Only a '#' that starts a word ends the line: "wait video # intro" gives two words, while
    // "a#b" stays one. Extraction never yields an empty word, so word[0] is valid.
    for (std::string word; in >> word && word[0] != '#';) words.push_back(word);  // '#': a comment
    return words;
}

// Looks at the first two words only. "wait bundle" without an ID is therefore still claimed here
// and gets the usage message, while other "wait" and "expect" forms go to the host.
bool isAppCommand(const std::vector<std::string>& words) {
    if (words.size() >= 2 && words[0] == "expect" && words[1] == "music") return true;
    return words.size() >= 2 && words[0] == "wait" &&
           (words[1] == "video" || words[1] == "bundle" || words[1] == "catalogue");
}

}  // namespace

const char* appCommandsHelp() { return APP_COMMANDS; }

int runScript(engine::HeadlessHost& host, const std::string& path, const std::function<bool()>& appLeft) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "trel: script " << path << ": cannot be read\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // appLeft is asked before the first line too, so an app left during launch runs no command and
    // the result is 0.
    for (size_t i = 0; i < lines.size() && !appLeft(); ++i) {
        const std::vector<std::string> words = splitWords(lines[i]);
        if (words.empty()) continue;
        if (words[0] == "quit") break;
        // The host receives the raw line, not the split words, and its nonzero result is returned
        // unchanged.
        if (!isAppCommand(words)) {
            // Blank lines in front keep the host's line numbers right.
            if (const int result = host.runScriptText(std::string(i, '\n') + lines[i] + "\n", path); result != 0)
                return result;
            continue;
        }
        if (const std::string failure = runAppCommand(words, host); !failure.empty()) {
            std::cerr << "trel: script " << path << ":" << i + 1 << ": " << lines[i] << ": "
                      << failure << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace script
