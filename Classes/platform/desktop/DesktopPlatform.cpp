// DesktopPlatform. Sections: settings, analytics, processes (opener, player), connection
// check, screenshot, the rest.
#include "Classes/platform/desktop/DesktopPlatform.h"

#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "Classes/system/Config.h"
#include "Classes/system/DirUtilsPOSIX.h"
#include "Classes/system/JsonText.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/ProcAssetDataDirect.h"
#include "Classes/system/ThreadContext.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "DesktopPlatform";
constexpr const char* kScreenshotName = "capturaTrel.jpg";
constexpr auto kConnectionCacheTime = std::chrono::seconds(2);
constexpr int kConnectTimeoutMs = 400;
constexpr int kMaxAddressesTried = 4;

std::vector<std::string> splitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool hasControlOrSpace(const std::string& s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return true;
    }
    return false;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isWebAddress(const std::string& s) {
    return (startsWith(s, "http://") || startsWith(s, "https://")) && !hasControlOrSpace(s);
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Starts argv[0] (looked up on PATH) with exactly these arguments; no shell is involved.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int r = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (r != 0) {
        ENGINE_LOGW(kTag, "cannot start %s: %s", args[0].c_str(), std::strerror(r));
        return -1;
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

struct ServerAddress {
    std::string host;
    std::string port;
};

// "http://host[:port]/..." or "https://..."; nothing for anything else.
std::optional<ServerAddress> parseServerAddress(const std::string& address) {
    std::string rest;
    std::string port;
    if (startsWith(address, "http://")) {
        rest = address.substr(7);
        port = "80";
    } else if (startsWith(address, "https://")) {
        rest = address.substr(8);
        port = "443";
    } else {
        return std::nullopt;
    }
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority;
    if (!authority.empty() && authority[0] == '[') {  // [IPv6]:port
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || port.empty()) return std::nullopt;
    return ServerAddress{host, port};
}

bool canConnect(const ServerAddress& server) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.host.c_str(), server.port.c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    int tried = 0;
    for (addrinfo* a = found; a != nullptr && !connected && tried < kMaxAddressesTried; a = a->ai_next, ++tried) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::poll(&p, 1, kConnectTimeoutMs) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

std::string defaultPicturesDirectory() {
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + "/Pictures";
    return "";
}

}  // namespace

// State shared with the threads that wait for child processes.
struct PlayerState {
    std::atomic<bool> playing{false};
};

struct DesktopPlatform::Impl {
    Options options;
    DirUtilsPOSIX dirs;
    ProcAssetDataDirect assets;
    std::shared_ptr<PlayerState> player = std::make_shared<PlayerState>();

    std::mutex analyticsMutex;
    std::FILE* analytics = nullptr;
    std::string analyticsPath;

    std::mutex connectionMutex;
    std::optional<std::chrono::steady_clock::time_point> checkedAt;
    bool lastConnected = false;

    std::mutex galleryMutex;
    std::string lastGalleryCopy;

    ~Impl() {
        if (analytics != nullptr) std::fclose(analytics);
    }

    // --- Analytics ------------------------------------------------------------------------
    // Caller holds analyticsMutex.
    std::FILE* analyticsFile() {
        if (analytics == nullptr) {
            analyticsPath = options.analyticsFile.empty()
                                ? engine::FileUtils::getInstance().getWritablePath() + "analytics.jsonl"
                                : options.analyticsFile;
            analytics = std::fopen(analyticsPath.c_str(), "a");
            if (analytics == nullptr) ENGINE_LOGW(kTag, "cannot open the analytics file %s", analyticsPath.c_str());
        }
        return analytics;
    }

    // The user's home directory names a person: it never reaches the file.
    static std::string withoutHome(std::string text) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || std::strlen(home) < 2) return text;
        const std::string h = home;
        for (size_t at = text.find(h); at != std::string::npos; at = text.find(h, at + 1)) text.replace(at, h.size(), "~");
        return text;
    }

    void writeEvent(const std::string& fields) {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", now);
        const std::string line = "{" + fields + ", \"time\": " + time + "}\n";
        std::lock_guard<std::mutex> lock(analyticsMutex);
        if (std::FILE* f = analyticsFile()) {
            std::fputs(line.c_str(), f);
            std::fflush(f);
        }
    }

    static std::string field(const char* key, const std::string& value) {
        return JsonText::quote(key) + ": " + JsonText::quote(withoutHome(value));
    }

    // --- Processes ------------------------------------------------------------------------
    void openAddress(const std::string& address) {
        const bool allowed = isWebAddress(address) || (startsWith(address, "mailto:") && !hasControlOrSpace(address));
        if (!allowed) {
            ENGINE_LOGW(kTag, "openURL: refused an address that is not http(s) or mailto");
            return;
        }
        std::vector<std::string> args = splitCommand(options.openerCommand);
        if (args.empty()) return;
        // xdg-open takes exactly one argument and rejects an end-of-options marker; the
        // addresses allowed above can never begin with "-", so they are never options.
        if (fs::path(args[0]).filename() != "xdg-open") args.push_back("--");
        args.push_back(address);
        const pid_t pid = spawn(args);
        if (pid > 0) std::thread([pid] { waitFor(pid); }).detach();
    }

    std::vector<std::string> playerCommand() {
        if (!options.playerCommand.empty()) return splitCommand(options.playerCommand);
        for (const char* candidate : {"mpv", "vlc"})
            if (const std::string found = findOnPath(candidate); !found.empty()) return {found};
        return {};
    }

    // --- Connection -----------------------------------------------------------------------
    bool connected() {
        if (options.offline) return false;
        std::lock_guard<std::mutex> lock(connectionMutex);
        const auto now = std::chrono::steady_clock::now();
        if (checkedAt && now - *checkedAt < kConnectionCacheTime) return lastConnected;
        const std::string address = options.serverAddress.empty() ? Config::getString("BundlesSite")
                                                                   : options.serverAddress;
        const auto server = parseServerAddress(address);
        lastConnected = server && canConnect(*server);
        checkedAt = now;
        return lastConnected;
    }

    void forgetConnection() {
        std::lock_guard<std::mutex> lock(connectionMutex);
        checkedAt.reset();
    }

    // --- Screenshot -----------------------------------------------------------------------
    void capture(engine::Renderer& renderer) {
        const int w = renderer.getFrameWidth();
        const int h = renderer.getFrameHeight();
        const std::vector<uint8_t> bottomUp = renderer.readPixels(0, 0, w, h);
        const size_t row = static_cast<size_t>(w) * 4;
        if (w <= 0 || h <= 0 || bottomUp.size() != row * static_cast<size_t>(h)) {
            ENGINE_LOGW(kTag, "screenshot: the frame could not be read");
            return;
        }
        const std::vector<uint8_t> topDown = engine::flipRows(bottomUp.data(), w, h);
        engine::Image image;
        image.initWithRawData(topDown.data(), topDown.size(), w, h, 8, false);
        const std::string path = engine::FileUtils::getInstance().getWritablePath() + kScreenshotName;
        if (!image.saveToFile(path, true)) return;
        copyToGallery(path);
    }

    void copyToGallery(const std::string& path) {
        const std::string folder = options.picturesDirectory.empty() ? defaultPicturesDirectory()
                                                                     : options.picturesDirectory;
        if (folder.empty()) {
            ENGINE_LOGW(kTag, "screenshot: no pictures folder to copy it into");
            return;
        }
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::path target = fs::path(folder) / (std::string("Trel-") + stamp + ".jpg");
        for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
            target = fs::path(folder) / (std::string("Trel-") + stamp + "-" + std::to_string(n) + ".jpg");
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ENGINE_LOGW(kTag, "screenshot: cannot copy it into %s: %s", folder.c_str(), ec.message().c_str());
            return;
        }
        std::lock_guard<std::mutex> lock(galleryMutex);
        lastGalleryCopy = target.string();
    }
};

// --- Settings -------------------------------------------------------------------------------

DesktopPlatform::DesktopPlatform(Options options) : impl(std::make_unique<Impl>()) {
    impl->options = std::move(options);
}
DesktopPlatform::DesktopPlatform() : DesktopPlatform(Options()) {}
DesktopPlatform::~DesktopPlatform() = default;

void DesktopPlatform::setOffline(bool offline) {
    impl->options.offline = offline;
    impl->forgetConnection();
}
void DesktopPlatform::setPlayerCommand(const std::string& command) { impl->options.playerCommand = command; }
void DesktopPlatform::setOpenerCommand(const std::string& command) { impl->options.openerCommand = command; }
void DesktopPlatform::setAnalyticsFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl->analyticsMutex);
    if (impl->analytics != nullptr) std::fclose(impl->analytics);
    impl->analytics = nullptr;
    impl->options.analyticsFile = path;
}
void DesktopPlatform::setPicturesDirectory(const std::string& path) { impl->options.picturesDirectory = path; }
void DesktopPlatform::setServerAddress(const std::string& address) {
    impl->options.serverAddress = address;
    impl->forgetConnection();
}
void DesktopPlatform::setExitHandler(std::function<void()> handler) { impl->options.exitHandler = std::move(handler); }

std::string DesktopPlatform::getAnalyticsFile() {
    std::lock_guard<std::mutex> lock(impl->analyticsMutex);
    impl->analyticsFile();
    return impl->analyticsPath;
}

std::string DesktopPlatform::getLastGalleryCopy() {
    std::lock_guard<std::mutex> lock(impl->galleryMutex);
    return impl->lastGalleryCopy;
}

// --- Analytics ------------------------------------------------------------------------------

void DesktopPlatform::designEvent(const char* name, float value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
    impl->writeEvent("\"kind\": \"design\", " + Impl::field("name", name) + ", \"value\": " + number);
}

void DesktopPlatform::qualityEvent(const char* name, const char* message) {
    impl->writeEvent("\"kind\": \"quality\", " + Impl::field("name", name) + ", " + Impl::field("message", message) +
                     ", \"value\": 0");
}

void DesktopPlatform::trackShowScreen(const char* screen) {
    impl->writeEvent("\"kind\": \"screen\", " + Impl::field("name", screen) + ", \"value\": 0");
}

void DesktopPlatform::trackEvent(const char* category, const char* action, const char* label, int value) {
    impl->writeEvent("\"kind\": \"track\", " + Impl::field("category", category) + ", " +
                     Impl::field("action", action) + ", " + Impl::field("label", label) +
                     ", \"value\": " + std::to_string(value));
}

// --- Processes ------------------------------------------------------------------------------

bool DesktopPlatform::isPlayableVideo(const std::string& video) {
    if (isWebAddress(video)) return true;
    if (video.empty() || video[0] != '/' || video.find('\0') != std::string::npos) return false;
    for (const auto& part : fs::path(video))
        if (part == "..") return false;
    const std::string root = fs::path(MediaBundles::cacheRoot()).lexically_normal().string() + "/";
    return fs::path(video).lexically_normal().string().rfind(root, 0) == 0;
}

void DesktopPlatform::playVideo(const char* pathOrAddress) {
    const std::string video = pathOrAddress;
    // The video ends at once: frames (stopped by System::playVideo) and music come back.
    const auto endNow = [] {
        engine::SceneManager::getInstance().startAnimation();
        engine::AudioEngine::getInstance().resumeBackgroundMusic();
    };
    if (!isPlayableVideo(video)) {
        ENGINE_LOGW(kTag, "playVideo: refused %s (only files in the bundle cache or http(s) addresses)",
                    Impl::withoutHome(video).c_str());
        endNow();
        return;
    }
    std::vector<std::string> args = impl->playerCommand();
    if (args.empty()) {
        ENGINE_LOGW(kTag, "playVideo: no video player found (install mpv or vlc, or use --player)");
        endNow();
        return;
    }
    args.push_back("--");
    args.push_back(video);
    const pid_t pid = spawn(args);
    if (pid < 0) {
        endNow();
        return;
    }
    std::shared_ptr<PlayerState> state = impl->player;
    state->playing = true;
    std::thread([pid, state, endNow] {
        waitFor(pid);
        engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread([state, endNow] {
            state->playing = false;
            endNow();
        });
    }).detach();
}

bool DesktopPlatform::isPlayingVideo() { return impl->player->playing; }

void DesktopPlatform::openURL(const char* address) { impl->openAddress(address); }

void DesktopPlatform::openWebView(const char* address) {
    // No in-app browser on the desktop: the page opens in the desktop's browser.
    impl->openAddress(address);
}

void DesktopPlatform::closeWebView() {}

void DesktopPlatform::exitApplication() {
    if (impl->options.exitHandler) {
        impl->options.exitHandler();
        return;
    }
    ENGINE_LOGI(kTag, "exitApplication: no exit handler set");
}

// --- The rest -------------------------------------------------------------------------------

int DesktopPlatform::getOS() { return 3; }
bool DesktopPlatform::init() { return true; }
bool DesktopPlatform::destroy() { return true; }
DirUtils* DesktopPlatform::dirUtils() { return &impl->dirs; }
ProcAssetData* DesktopPlatform::procAssetData() { return &impl->assets; }
bool DesktopPlatform::isConnected() { return impl->connected(); }
std::unique_ptr<ThreadContext> DesktopPlatform::newThreadContext() { return nullptr; }
std::string DesktopPlatform::getPlatformString() { return "Linux"; }

void DesktopPlatform::takeScreenshot() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    if (renderer == nullptr) {
        ENGINE_LOGW(kTag, "takeScreenshot: no renderer");
        return;
    }
    Impl* self = impl.get();
    renderer->addCommand(FLT_MAX, [self] {
        if (engine::Renderer* current = engine::Renderer::getInstance()) self->capture(*current);
    });
}
