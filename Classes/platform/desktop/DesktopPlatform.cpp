// DesktopPlatform: the facade over its parts (DesktopAnalytics, DesktopProcesses,
// ConnectivityProbe), the screenshot, and the rest.
#include "Classes/platform/desktop/DesktopPlatform.h"

#include <cfloat>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Classes/platform/desktop/ConnectivityProbe.h"
#include "Classes/platform/desktop/DesktopAnalytics.h"
#include "Classes/platform/desktop/DesktopProcesses.h"
#include "Classes/platform/desktop/video/VideoPlayer.h"
#include "Classes/platform/desktop/XdgDirectories.h"
#include "Classes/system/Config.h"
#include "Classes/system/DirUtilsPOSIX.h"
#include "Classes/system/ProcAssetDataDirect.h"
#include "Classes/system/ThreadContext.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "DesktopPlatform";
constexpr const char* kScreenshotName = "capturaTrel.jpg";
// How long launching waits for the first connectivity answer, so that the catalogue's first
// question (on the splash) already gets it: one check of a reachable or refusing server takes
// a few milliseconds; an unreachable one at most 4 × 400 ms.
constexpr auto kFirstAnswerWait = std::chrono::milliseconds(1700);

}  // namespace

// Members are destroyed in reverse order of declaration. The in-app player therefore goes before
// `analytics`, which its end callback writes to, so keep `player` declared after it.
struct DesktopPlatform::Impl {
    Options options;
    DirUtilsPOSIX dirs;
    ProcAssetDataDirect assets;
    DesktopAnalytics analytics;
    DesktopProcesses processes;
    ConnectivityProbe connectivity;
    std::unique_ptr<VideoPlayer> player;  // once attached to a host
    bool launched = false;  // init() has run: the probe follows the settings from then on

    // Guards `lastGalleryCopy`, which the render command writes and getLastGalleryCopy reads.
    std::mutex galleryMutex;
    std::string lastGalleryCopy;

    // `analytics` is built from `options.analyticsFile`, not from `given`, which has been moved
    // from by then. This works only because `options` is declared first.
    explicit Impl(Options given) : options(std::move(given)), analytics(options.analyticsFile) {
        processes.setPlayerCommand(options.playerCommand);
        processes.setOpenerCommand(options.openerCommand);
    }

    // --- Connection -----------------------------------------------------------------------
    void probeConnectivity() {
        // Before init() and after destroy() the setters only store their values; the next init()
        // picks them up.
        if (!launched) return;
        if (options.offline) {
            connectivity.stop();
            return;
        }
        // An address set by the caller wins over the configuration. Clearing it and probing again
        // goes back to "BundlesSite".
        connectivity.start(options.serverAddress.empty() ? Config::getString("BundlesSite")
                                                         : options.serverAddress,
                           kFirstAnswerWait);
    }

    // --- Screenshot -----------------------------------------------------------------------
    void capture(engine::Renderer& renderer) {
        const int w = renderer.getFrameWidth();
        const int h = renderer.getFrameHeight();
        const std::vector<uint8_t> bottomUp = renderer.readPixels(0, 0, w, h);
        const size_t row = static_cast<size_t>(w) * 4;
        // A frame of 1920 × 1080 must give 7680 × 1080 = 8,294,400 bytes. A shorter buffer stops
        // here, before flipRows walks rows that are not there.
        if (w <= 0 || h <= 0 || bottomUp.size() != row * static_cast<size_t>(h)) {
            ENGINE_LOGW(kTag, "screenshot: the frame could not be read");
            return;
        }
        const std::vector<uint8_t> topDown = engine::flipRows(bottomUp.data(), w, h);
        engine::Image image;
        image.initWithRawData(topDown.data(), topDown.size(), w, h, 8, false);
        const std::string path = engine::FileUtils::getInstance().getWritablePath() + kScreenshotName;
        // The name in the writable directory is the same for each screenshot; only the dated
        // gallery copies tell them apart. When saving fails, nothing is copied and the last
        // gallery path stays as it was.
        if (!image.saveToFile(path, true)) return;
        copyToGallery(path);
    }

    // Errors are logged and end the copy. `lastGalleryCopy` changes only after a copy that
    // succeeded, so it never names a file that was not written.
    void copyToGallery(const std::string& path) {
        const std::string folder =
            options.picturesDirectory.empty() ? xdg::picturesDir() : options.picturesDirectory;
        if (folder.empty()) {
            ENGINE_LOGW(kTag, "screenshot: no pictures folder to copy it into");
            return;
        }
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r fills our own struct, whereas localtime shares one static result between
        // threads.
        localtime_r(&now, &local);
        char stamp[32];
        // Eight date digits, a dash and six time digits make 15 characters, well within the
        // buffer.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        // The overloads taking an error code keep filesystem errors from throwing inside a render
        // command. A folder that cannot be created needs no check of its own, because copy_file
        // then fails and reports it.
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::path target = fs::path(folder) / (std::string("Trel-") + stamp + ".jpg");
        // The stamp counts whole seconds, so a second screenshot within one second becomes "-2"
        // and a third "-3". The search ends at "-999", which the copy then overwrites if it is
        // taken.
        for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
            target = fs::path(folder) / (std::string("Trel-") + stamp + "-" + std::to_string(n) + ".jpg");
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ENGINE_LOGW(kTag, "screenshot: cannot copy it into %s: %s", folder.c_str(), ec.message().c_str());
            return;
        }
        // Locked only for the assignment, so a reader never waits for the file copy.
        std::lock_guard<std::mutex> lock(galleryMutex);
        lastGalleryCopy = target.string();
    }
};

// --- Settings -------------------------------------------------------------------------------

DesktopPlatform::DesktopPlatform(Options options) : impl(std::make_unique<Impl>(std::move(options))) {}
DesktopPlatform::DesktopPlatform() : DesktopPlatform(Options()) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
DesktopPlatform::~DesktopPlatform() = default;

// Once init() has run this acts at once: true stops the probe, false starts it and may wait for
// its first answer.
void DesktopPlatform::setOffline(bool offline) {
    impl->options.offline = offline;
    impl->probeConnectivity();
}
void DesktopPlatform::setPlayerCommand(const std::string& command) {
    // The command is kept twice: playVideo reads the copy in `options` to choose between the
    // players, and `processes` runs its own.
    impl->options.playerCommand = command;
    impl->processes.setPlayerCommand(command);
}
void DesktopPlatform::setOpenerCommand(const std::string& command) { impl->processes.setOpenerCommand(command); }
void DesktopPlatform::setServerAddress(const std::string& address) {
    impl->options.serverAddress = address;
    impl->probeConnectivity();
}
// The host gets a plain pointer while the player stays owned here. playVideo uses it only as long
// as no player command is set.
void DesktopPlatform::attachVideoPlayer(engine::Host& host, bool virtualClock) {
    impl->player = std::make_unique<VideoPlayer>(virtualClock);
    host.setOverlay(impl->player.get());
}

void DesktopPlatform::setExitHandler(std::function<void()> handler) { impl->options.exitHandler = std::move(handler); }

std::string DesktopPlatform::getAnalyticsFile() { return impl->analytics.getFile(); }

std::string DesktopPlatform::getLastGalleryCopy() {
    // The returned string is copied before the lock is released.
    std::lock_guard<std::mutex> lock(impl->galleryMutex);
    return impl->lastGalleryCopy;
}

// --- Analytics, processes, connection --------------------------------------------------------

void DesktopPlatform::designEvent(const char* name, float value) { impl->analytics.designEvent(name, value); }
void DesktopPlatform::qualityEvent(const char* name, const char* message) {
    impl->analytics.qualityEvent(name, message);
}
void DesktopPlatform::trackShowScreen(const char* screen) { impl->analytics.trackShowScreen(screen); }
void DesktopPlatform::trackEvent(const char* category, const char* action, const char* label, int value) {
    impl->analytics.trackEvent(category, action, label, value);
}

// `pathOrAddress` must not be null, since a std::string is built from it. Whichever way the video
// goes, `resume` is what brings the stopped frames back, so each path has to reach it.
void DesktopPlatform::playVideo(const char* pathOrAddress) {
    // When the video ends, frames (stopped by System::playVideo) and music come back.
    auto resume = [] {
        engine::SceneManager::getInstance().startAnimation();
        engine::AudioEngine& audio = engine::AudioEngine::getInstance();
        audio.resumeBackgroundMusic();
        ENGINE_LOGI(kTag, "the video is over; the music %s", audio.isBackgroundMusicPlaying() ? "plays" : "is silent");
    };
    const std::string video = pathOrAddress;
    // The external player checks the video itself and calls `resume` on refusal, so this branch
    // needs no check here.
    if (!impl->player || !impl->options.playerCommand.empty()) {
        impl->processes.playVideo(video, resume);
        return;
    }
    const std::string shown = DesktopAnalytics::withoutHome(video);
    // The in-app path does not pass through DesktopProcesses::playVideo, so it has to make the
    // same check itself.
    if (!DesktopProcesses::isPlayableVideo(video)) {
        ENGINE_LOGW(kTag, "playVideo: refused %s (only files in the bundle cache or http(s) addresses)", shown.c_str());
        resume();
        return;
    }
    // The callback outlives this call, so it takes its strings by value. It may hold a bare Impl
    // pointer because the same Impl owns the player.
    Impl* self = impl.get();
    impl->player->play(video, [self, shown, resume](const std::string& failure) {
        // An empty reason means the video played to its end; with a reason, the failure is
        // recorded first and the app resumes all the same.
        if (!failure.empty()) {
            ENGINE_LOGW(kTag, "playVideo: %s: %s", shown.c_str(), failure.c_str());
            self->analytics.qualityEvent("VideoPlayer:playError", (shown + ": " + failure).c_str());
        }
        resume();
    });
}

bool DesktopPlatform::isPlayingVideo() {
    // Both are asked, because the player command can change while a video is running.
    return impl->processes.isPlaying() || (impl->player && impl->player->isPlaying());
}

void DesktopPlatform::openURL(const char* address) { impl->processes.openAddress(address); }

void DesktopPlatform::openWebView(const char* address) {
    // No in-app browser on the desktop: the page opens in the desktop's browser.
    impl->processes.openAddress(address);
}

// Nothing to close: openWebView hands the page to another program.
void DesktopPlatform::closeWebView() {}

bool DesktopPlatform::isConnected() { return !impl->options.offline && impl->connectivity.isConnected(); }

// --- The rest -------------------------------------------------------------------------------

void DesktopPlatform::exitApplication() {
    if (impl->options.exitHandler) {
        // The handler decides how the app ends; without one the call only logs and returns.
        impl->options.exitHandler();
        return;
    }
    ENGINE_LOGI(kTag, "exitApplication: no exit handler set");
}

int DesktopPlatform::getOS() { return 3; }

bool DesktopPlatform::init() {
    // Must be set first, or probeConnectivity would return without starting anything.
    impl->launched = true;
    impl->probeConnectivity();
    // An unreachable server does not fail the launch; it only makes isConnected false.
    return true;
}

bool DesktopPlatform::destroy() {
    // Cleared so that a later setter cannot start the probe again after it has been stopped.
    impl->launched = false;
    impl->connectivity.stop();
    return true;
}

DirUtils* DesktopPlatform::dirUtils() { return &impl->dirs; }
ProcAssetData* DesktopPlatform::procAssetData() { return &impl->assets; }
std::unique_ptr<ThreadContext> DesktopPlatform::newThreadContext() { return nullptr; }
std::string DesktopPlatform::getPlatformString() { return "Linux"; }

// Only queues the capture. On return no file has been written yet, and getLastGalleryCopy still
// gives the earlier path.
void DesktopPlatform::takeScreenshot() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    if (renderer == nullptr) {
        ENGINE_LOGW(kTag, "takeScreenshot: no renderer");
        return;
    }
    Impl* self = impl.get();
    renderer->addCommand(FLT_MAX, [self] {
        // Looked up again because the renderer may have gone between queuing and running the
        // command.
        if (engine::Renderer* current = engine::Renderer::getInstance()) self->capture(*current);
    });
}
