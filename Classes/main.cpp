// The desktop entry: reads the options, sets up files, settings, randomness and the platform,
// then runs the app in a window, or headless with a script. An error that reaches the top (a
// configuration or layout error) ends the program with its exact message on stderr.

#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Classes/GameApp.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "engine/base/Log.h"
#include "engine/host/HeadlessHost.h"
#include "engine/host/WindowHost.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"
#include "engine/base/Scheduler.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE = R"(Usage: trel [options]
  --assets DIR       packaged assets (default: the installed or built ones)
  --data DIR         writable directory (default: $XDG_DATA_HOME/trel or ~/.local/share/trel)
  --set KEY=VALUE    overrides an entry of commons/config.xml (repeatable)
  --offline          run as if there were no network
  --size WxH         frame size in pixels (default 1024x768)
  --seed N           seeds every random source, so a scripted run is reproducible
  --analytics FILE   analytics log (default: analytics.jsonl in the writable directory)
  --player CMD       video player command (default: mpv or vlc found on PATH)
  --headless         no window: virtual clock, silent audio, scripted input
  --script FILE      headless script: the headless host's commands, plus "wait catalogue",
                     "wait bundle ID" and "wait video", which wait in real time
  --help             this text
)";

struct Options {
    std::string assets;
    std::string data;
    std::vector<std::pair<std::string, std::string>> settings;
    bool offline = false;
    int width = 1024;
    int height = 768;
    std::optional<long> seed;
    std::string analytics;
    std::string player;
    bool headless = false;
    std::string script;
};

/// Thrown for a bad command line: the message, then a pointer to --help.
struct UsageError {
    std::string message;
};

bool parseSize(const std::string& text, int& width, int& height) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &consumed) != 2) return false;
    return consumed == static_cast<int>(text.size()) && width > 0 && height > 0 &&
           width <= 16384 && height <= 16384;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{option + " needs a value"};
            return argv[++i];
        };
        if (option == "--help") {
            std::cout << USAGE;
            std::exit(0);
        } else if (option == "--assets") {
            options.assets = value();
        } else if (option == "--data") {
            options.data = value();
        } else if (option == "--set") {
            const std::string setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{"--set needs KEY=VALUE, got \"" + setting + "\""};
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (option == "--offline") {
            options.offline = true;
        } else if (option == "--size") {
            const std::string size = value();
            if (!parseSize(size, options.width, options.height))
                throw UsageError{"--size needs WxH in pixels, got \"" + size + "\""};
        } else if (option == "--seed") {
            const std::string seed = value();
            char* end = nullptr;
            const long number = std::strtol(seed.c_str(), &end, 10);
            if (seed.empty() || *end != '\0') throw UsageError{"--seed needs a number, got \"" + seed + "\""};
            options.seed = number;
        } else if (option == "--analytics") {
            options.analytics = value();
        } else if (option == "--player") {
            options.player = value();
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--script") {
            options.script = value();
        } else {
            throw UsageError{"unknown option " + option};
        }
    }
    if (!options.script.empty() && !options.headless)
        throw UsageError{"--script needs --headless"};
    return options;
}

std::string executableDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

/// The asset roots: --assets, else the installed assets beside the program, else the build's
/// own (the packaged assets, then the bundles the build packed).
std::vector<std::string> assetRoots(const Options& options) {
    if (!options.assets.empty()) return {options.assets};
    const fs::path installed = fs::path(executableDir()) / TREL_INSTALL_ASSETS_REL;
    std::error_code error;
    if (fs::exists(installed / "commons" / "config.xml", error))
        return {installed.lexically_normal().string()};
    std::vector<std::string> roots;
    const std::string built = TREL_BUILD_ASSETS_DIRS;
    for (size_t start = 0; start <= built.size();) {
        const size_t end = std::min(built.find(':', start), built.size());
        if (end > start) roots.push_back(built.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

std::string dataDir(const Options& options) {
    if (!options.data.empty()) return options.data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/trel";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/trel";
}

/// --set: a copy of commons/config.xml with one entry appended per setting (a later entry of
/// an id replaces the earlier one), in `dir`/commons/, which goes in front of the asset roots.
/// Each appended entry keeps the kind of the entry it overrides (text for a new key).
void applySettings(const Options& options, const std::string& dir) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (options.settings.empty()) return;

    auto& files = engine::FileUtils::getInstance();
    tinyxml2::XMLDocument document;
    const std::string text = files.getStringFromFile("commons/config.xml");
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("Invalid xml");
    tinyxml2::XMLElement* config = document.FirstChildElement("config");
    if (!config) throw std::runtime_error("'config' tag not found");
    for (const auto& [key, value] : options.settings) {
        std::string kind = "string";
        for (auto* entry = config->FirstChildElement(); entry; entry = entry->NextSiblingElement())
            if (const char* id = entry->Attribute("id"); id && key == id) kind = entry->Name();
        if (const std::string problem = Config::checkSetting(kind, key, value); !problem.empty())
            throw UsageError{problem};
        tinyxml2::XMLElement* entry = document.NewElement(kind.c_str());
        entry->SetAttribute("id", key.c_str());
        entry->SetAttribute("value", value.c_str());
        config->InsertEndChild(entry);
    }
    fs::create_directories(fs::path(dir) / "commons");
    const std::string file = dir + "/commons/config.xml";
    if (document.SaveFile(file.c_str()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("cannot write the settings file " + file);
    files.addSearchPath(dir, true);
}

// --- Headless scripts ------------------------------------------------------------------------
// The host runs every command of its script language. Two more wait for things that happen in
// real time outside the virtual clock; while they wait, only the main-thread queue runs (no
// frame is stepped), so virtual time, and everything drawn from it, stays reproducible:
//   wait video         a video is playing: waits until the player ends (at most 60 s),
//                      failing if the app drew a frame while it played
//   wait bundle ID     waits until bundle ID is unpacked (at most 60 s)
//   wait catalogue     waits until the catalogue's start-up worker has finished (at most
//                      60 s), so that the splash leaves when its jingle ends

constexpr double REAL_WAIT_LIMIT_SECONDS = 60.0;

/// Runs the main-thread queue (real time, bounded) until `done` answers true or `failed` a
/// message; answers "" or the message.
std::string waitRealTime(const std::function<bool()>& done,
                         const std::function<std::string()>& failed) {
    auto& manager = engine::SceneManager::getInstance();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(REAL_WAIT_LIMIT_SECONDS);
    while (std::chrono::steady_clock::now() < deadline) {
        manager.getScheduler()->runFunctionsInMainThread();
        if (done()) return "";
        if (std::string message = failed(); !message.empty()) return message;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "nothing happened within 60 s";
}

/// "" when the app command on `words` succeeded, else the failure.
std::string runAppCommand(const std::vector<std::string>& words) {
    auto& manager = engine::SceneManager::getInstance();
    System* system = System::getInstance();
    if (words.size() == 2 && words[1] == "video") {
        if (!system->isPlayingVideo()) return "no video is playing";
        const uint64_t framesBefore = manager.getTotalFrames();
        return waitRealTime([system] { return !system->isPlayingVideo(); },
                            [&manager, framesBefore]() -> std::string {
                                if (manager.getTotalFrames() != framesBefore || manager.isAnimating())
                                    return "frames ran while the video played";
                                return "";
                            });
    }
    if (words.size() == 2 && words[1] == "catalogue")
        return waitRealTime([system] { return system->mediaBundles->finishedStart(); },
                            [] { return std::string(); });
    if (words.size() == 3 && words[1] == "bundle") {
        const std::string id = words[2];
        return waitRealTime(
            [system, id] {
                const auto& bundles = system->mediaBundles->bundles;
                const auto it = bundles.find(id);
                return it != bundles.end() && it->second.unpacked;
            },
            [] { return std::string(); });
    }
    return "";
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool isAppCommand(const std::vector<std::string>& words) {
    return words.size() >= 2 && words[0] == "wait" &&
           (words[1] == "video" || words[1] == "bundle" || words[1] == "catalogue");
}

/// Runs the script: runs of host commands go to the host (blank lines in front keep its line
/// numbers right), the app's own commands are run here. 0 on success.
int runScript(engine::HeadlessHost& host, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "script " << path << ": cannot be read\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::string chunk;
    size_t chunkStart = 0;
    auto flush = [&] {
        if (chunk.empty()) return 0;
        const std::string text = std::string(chunkStart, '\n') + chunk;
        chunk.clear();
        return host.runScriptText(text, path);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = splitWords(lines[i]);
        if (!words.empty() && words[0] == "quit") break;
        if (!isAppCommand(words)) {
            if (chunk.empty()) chunkStart = i;
            chunk += lines[i] + "\n";
            continue;
        }
        if (const int result = flush(); result != 0) return result;
        if (const std::string failure = runAppCommand(words); !failure.empty()) {
            std::cerr << "script " << path << ":" << i + 1 << ": " << lines[i] << ": " << failure << "\n";
            return 1;
        }
    }
    return flush();
}

void seedRandomness(const Options& options) {
    const long seed = options.seed ? *options.seed
                                   : static_cast<long>(std::time(nullptr)) ^ static_cast<long>(getpid());
    srand48(seed);
    std::srand(static_cast<unsigned>(seed));
}

int run(const Options& options) {
    auto& files = engine::FileUtils::getInstance();
    files.setSearchPaths(assetRoots(options));
    const std::string data = dataDir(options);
    if (!files.setWritablePath(data)) throw std::runtime_error("cannot create the data directory " + data);
    applySettings(options, files.getWritablePath() + "settings");
    seedRandomness(options);

    DesktopPlatform::Options platformOptions;
    platformOptions.offline = options.offline;
    platformOptions.analyticsFile = options.analytics;
    platformOptions.playerCommand = options.player;
    auto platform = std::make_unique<DesktopPlatform>(platformOptions);
    DesktopPlatform* desktop = platform.get();
    GameApp app(std::move(platform));

    if (options.headless) {
        auto host = engine::HeadlessHost::create({options.width, options.height});
        if (!host) throw std::runtime_error("no headless renderer could be made");
        host->setBackgroundCallback([&app] { app.applicationDidEnterBackground(); });
        host->setForegroundCallback([&app] { app.applicationWillEnterForeground(); });
        // Leaving the app ends a headless run at once. The analytics file is flushed per event;
        // downloads may still be under way on the network thread, so the process ends without
        // running static destructors under its feet.
        desktop->setExitHandler([] {
            std::cout << "trel: the app was left" << std::endl;
            std::_Exit(0);
        });
        app.applicationDidFinishLaunching();
        if (options.script.empty()) {
            host->advance(5.0);
            return 0;
        }
        return runScript(*host, options.script);
    }

    engine::WindowHost::Options windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    auto host = engine::WindowHost::create(windowOptions);
    if (!host) throw std::runtime_error("no window could be opened");
    host->setBackgroundCallback([&app] { app.applicationDidEnterBackground(); });
    host->setForegroundCallback([&app] { app.applicationWillEnterForeground(); });
    desktop->setExitHandler([&host] { host->requestQuit(); });
    app.applicationDidFinishLaunching();
    return host->run();
}

}  // namespace

int main(int argc, char** argv) {
    ENGINE_LOGD("main", "trel starting");
    try {
        return run(parseOptions(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << "trel: " << error.message << " (see trel --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    } catch (const std::string& error) {
        std::cerr << error << "\n";
    } catch (const char* error) {
        std::cerr << error << "\n";
    }
    return 1;
}
