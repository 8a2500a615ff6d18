// The desktop entry: reads the options (CommandLine), sets up files, settings, randomness and
// the platform, then runs the app in a window, or headless with a script (ScriptCommands). An
// error that reaches the top (a configuration or layout error) ends the program with its
// exact message on stderr.

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Classes/GameApp.h"
#include "Classes/main/CommandLine.h"
#include "Classes/main/ScriptCommands.h"
#include "Classes/platform/desktop/DataFolder.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/host/HeadlessHost.h"
#include "engine/host/WindowHost.h"
#include "engine/io/FileUtils.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

namespace {

using cli::Options;

void seedRandomness(const Options& options) {
    const long seed = options.seed ? *options.seed
                                   : static_cast<long>(std::time(nullptr)) ^ static_cast<long>(getpid());
    srand48(seed);
    std::srand(static_cast<unsigned>(seed));
}

// A window needs a display server; without one SDL would fall back to an invisible window
// that draws forever. SDL_VIDEODRIVER set by hand is the user's own choice.
bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
    return false;
}

// The frame is one texture of the renderer, so its sides are bounded by the renderer's own
// largest texture as well (0 means it names no limit).
void checkFrameFits(engine::Renderer& renderer, const Options& options) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(static_cast<SDL_Renderer*>(renderer.getNativeRenderer()), &info) != 0)
        return;
    const int largest =
        std::min(info.max_texture_width > 0 ? info.max_texture_width : cli::kMaxFrameSide,
                 info.max_texture_height > 0 ? info.max_texture_height : cli::kMaxFrameSide);
    cli::checkSize(options.width, options.height, largest, "the renderer's largest texture");
}

/// --audio: the sound backend the host chose, unless the option names the other one. A
/// headless run with real sound sleeps after each frame until real time has caught up with
/// the virtual clock, so the script never outruns the mixer; time the app spent waiting
/// outside frames (the script's real-time waits) is not made up by hurrying later frames.
void selectAudio(const Options& options) {
    auto& audio = engine::AudioEngine::getInstance();
    if (options.audio == "virtual") audio.useVirtualBackend();
    // Nothing in the program reads the silent backend's call log.
    if (auto* silent = audio.getVirtualBackend()) silent->setCallLogging(false);
    if (options.audio != "sdl") return;
    audio.useSdlBackend();
    if (!options.headless) return;
    using Clock = std::chrono::steady_clock;
    auto& manager = engine::SceneManager::getInstance();
    static int pacer;  // the schedule's target
    const auto virtualTime = [&manager] {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(manager.getTotalTime()));
    };
    manager.getScheduler()->schedule(
        [virtualTime, start = Clock::now() - virtualTime()](float) mutable {
            const Clock::time_point due = start + virtualTime();
            if (Clock::now() > due) {
                start += Clock::now() - due;
            } else {
                std::this_thread::sleep_until(due);
            }
        },
        &pacer, "pace-to-real-time", 0.f);
}

// An error that ends the program, as the one line "trel: ..." (the exact message of a
// configuration or layout error follows the prefix).
std::string oneLine(std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    return message.rfind("trel: ", 0) == 0 ? message : "trel: " + message;
}

int run(const Options& options) {
    if (!options.headless && !hasDisplay())
        throw cli::UsageError{
            "no display (DISPLAY and WAYLAND_DISPLAY are unset); run it with --headless --script "
            "FILE, or start it on a desktop"};
    auto& files = engine::FileUtils::getInstance();
    files.setSearchPaths(cli::assetRoots(options));
    const std::string data = cli::dataDir(options);
    // Held until the program ends, after the app is gone: nothing else reads or writes the
    // folder meanwhile, and a second copy leaves it untouched.
    const datafolder::Claim folder = datafolder::claim(data);
    if (!folder.taken()) {
        if (!options.headless) {
            const bool inUse = folder.outcome() == datafolder::Claim::Outcome::InUse;
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Trel",
                                     inUse ? "Trel is already open." : folder.message().c_str(),
                                     nullptr);
        }
        throw std::runtime_error(folder.message());
    }
    if (!files.setWritablePath(data) || access(data.c_str(), W_OK) != 0)
        throw std::runtime_error("trel: cannot write into the data directory " + data +
                                 " (give a writable one with --data DIR)");
    // A site on the disk (the installed one, say) is read through the HTTP client's file
    // answers, which serve nothing outside it.
    if (const std::string site = cli::applySettings(options, files.getWritablePath() + "settings");
        site.rfind("file://", 0) == 0)
        engine::HttpClient::getInstance().setFileRoot(site.substr(7));
    seedRandomness(options);

    DesktopPlatform::Options platformOptions;
    platformOptions.offline = options.offline;
    platformOptions.analyticsFile = options.analytics;
    platformOptions.playerCommand = options.player;
    auto platform = std::make_unique<DesktopPlatform>(platformOptions);
    DesktopPlatform* desktop = platform.get();
    GameApp app(std::move(platform));
    app.setGivenSettings(options.settings);

    if (options.headless) {
        auto host = engine::HeadlessHost::create({options.width, options.height});
        if (!host) throw std::runtime_error("trel: no headless renderer could be made");
        checkFrameFits(host->getRenderer(), options);
        desktop->attachVideoPlayer(*host, true);
        host->setBackgroundCallback([&app] { app.applicationDidEnterBackground(); });
        host->setForegroundCallback([&app] { app.applicationWillEnterForeground(); });
        selectAudio(options);
        // Leaving the app ends a headless script after the line that left it; the app then
        // ends as a window's does when it is closed (GameApp's destructor).
        bool left = false;
        desktop->setExitHandler([&left] {
            std::cout << "trel: the app was left" << std::endl;
            left = true;
        });
        app.applicationDidFinishLaunching();
        if (options.script.empty()) {
            host->advance(5.0);
            return 0;
        }
        return script::runScript(*host, options.script, [&left] { return left; });
    }

    engine::WindowHost::Options windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.fullscreen = options.fullscreen;
    windowOptions.iconFile = cli::windowIcon();
    auto host = engine::WindowHost::create(windowOptions);
    if (!host) throw std::runtime_error("trel: no window could be opened");
    checkFrameFits(host->getRenderer(), options);
    desktop->attachVideoPlayer(*host, false);
    selectAudio(options);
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
        const Options options = cli::parseOptions(argc, argv);
        if (options.help) {
            std::cout << cli::helpText();
            return 0;
        }
        if (options.version) {
            std::cout << cli::versionText();
            return 0;
        }
        return run(options);
    } catch (const cli::UsageError& error) {
        std::cerr << "trel: " << error.message << " (see trel --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << oneLine(error.what()) << "\n";
    } catch (const std::string& error) {
        std::cerr << oneLine(error) << "\n";
    } catch (const char* error) {
        std::cerr << oneLine(error) << "\n";
    }
    return 1;
}
