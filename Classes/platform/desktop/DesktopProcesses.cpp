/*
 * Starts the address opener and the external video player as child processes and sees to it that
 * they are reaped. A request is checked first, then the configured command is split into words and
 * the address or video is appended as one argument. Opener pids are only collected, and are reaped
 * at the next opening or on destruction. A player gets a waiter thread that polls for its exit and
 * posts the end to the main thread. The mutex, `stopping` and `stopWake` let the destructor cut
 * that wait short.
 */
#include "Classes/platform/desktop/DesktopProcesses.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "Classes/platform/desktop/DesktopAnalytics.h"
#include "Classes/system/BundleDirectories.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* TAG = "DesktopPlatform";
// waitpid has no timeout, so the waiter looks again at this interval and notices an exit about 20
// ms late at most.
constexpr auto PLAYER_POLL = std::chrono::milliseconds(20);
constexpr auto PLAYER_TERM_GRACE = std::chrono::seconds(1);

// Splits at white space only and knows no quoting: `mpv --title="a b"` gives the three words
// `mpv`, `--title="a` and `b"`.
std::vector<std::string> splitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool hasControlOrSpace(const std::string& s) {
    for (const char c : s) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
        // control characters without this cast.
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
        // An empty entry traditionally means the current directory; it is skipped.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Starts argv[0] (looked up on PATH) with exactly these arguments; no shell is involved.
pid_t spawn(const std::vector<std::string>& args) {
    // `args` must not be empty. The pointers refer to its strings, which outlive the call, and the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(r) below.
    const int r = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (r != 0) {
        ENGINE_LOGW(TAG, "cannot start %s: %s", args[0].c_str(), std::strerror(r));
        return -1;
    }
    return pid;
}

/// True once `pid` has exited (and is reaped), or cannot be waited for any more.
bool hasExited(pid_t pid) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // 0 means still running. An error such as ECHILD counts as exited too, otherwise a caller
    // could poll for ever.
    return r != 0;
}

}  // namespace

DesktopProcesses::~DesktopProcesses() {
    // Joins the waiter, since destroying a joinable std::thread would terminate the program.
    endPlayer();
    reapOpeners();
}

void DesktopProcesses::openAddress(const std::string& address) {
    const bool allowed = isWebAddress(address) || (startsWith(address, "mailto:") && !hasControlOrSpace(address));
    if (!allowed) {
        ENGINE_LOGW(TAG, "openURL: refused an address that is not http(s) or mailto");
        return;
    }
    std::vector<std::string> args = splitCommand(openerCommand);
    // A command of nothing but spaces starts nothing.
    if (args.empty()) return;
    // xdg-open takes exactly one argument and rejects an end-of-options marker; the
    // addresses allowed above can never begin with "-", so they are never options.
    if (fs::path(args[0]).filename() != "xdg-open") args.push_back("--");
    args.push_back(address);
    reapOpeners();
    if (const pid_t pid = spawn(args); pid > 0) openers.push_back(pid);
}

void DesktopProcesses::reapOpeners() {
    // hasExited reaps as it tests, so a pid has to leave the list with the same call: the system
    // may give the number to another process.
    std::erase_if(openers, hasExited);
}

std::vector<std::string> DesktopProcesses::player() const {
    if (!playerCommand.empty()) return splitCommand(playerCommand);
    for (const char* candidate : {"mpv", "vlc"})
        if (const std::string found = findOnPath(candidate); !found.empty()) return {found};
    return {};
}

bool DesktopProcesses::isPlayableVideo(const std::string& video) {
    if (isWebAddress(video)) return true;
    // A NUL would cut the path short when it is passed on as a C string, so the player would get
    // another path than the one checked.
    if (video.empty() || video[0] != '/' || video.find('\0') != std::string::npos) return false;
    for (const auto& part : fs::path(video))
        if (part == "..") return false;
    // The closing "/" keeps a sibling folder out: with the root "/d/cache", the path
    // "/d/cache-old/a.mp4" does not match "/d/cache/".
    const std::string root =
        fs::path(BundleDirectories::cacheRoot(engine::FileUtils::getInstance().getWritablePath()))
            .lexically_normal()
            .string() +
        "/";
    return fs::path(video).lexically_normal().string().rfind(root, 0) == 0;
}

void DesktopProcesses::playVideo(const std::string& video, std::function<void()> ended) {
    if (!isPlayableVideo(video)) {
        ENGINE_LOGW(TAG, "playVideo: refused %s (only files in the bundle cache or http(s) addresses)",
                    DesktopAnalytics::withoutHome(video).c_str());
        ended();
        return;
    }
    std::vector<std::string> args = player();
    if (args.empty()) {
        ENGINE_LOGW(TAG, "playVideo: no video player found (install mpv or vlc, or use --player)");
        ended();
        return;
    }
    args.push_back("--");
    args.push_back(video);
    const pid_t pid = spawn(args);
    if (pid < 0) {
        ended();
        return;
    }
    // The waiter of an earlier player has posted its end and finished, or is about to.
    if (waiter.joinable()) waiter.join();
    *playing = true;
    waiter = std::thread(&DesktopProcesses::waitForPlayer, this, pid, std::move(ended));
}

// Holds the mutex except while waiting. If `stopping` ends the loop, `ended` is not called; the
// player is terminated and reaped here instead.
void DesktopProcesses::waitForPlayer(pid_t pid, std::function<void()> ended) {
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (hasExited(pid)) {
            engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
                [state = playing, ended = std::move(ended)] {
                    *state = false;
                    ended();
                });
            return;
        }
        // Needs no predicate: after a timeout, a notification or a spurious wake-up the loop
        // checks everything again.
        stopWake.wait_for(lock, PLAYER_POLL);
    }
    // The app is ending while the video plays: the player goes too.
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + PLAYER_TERM_GRACE;
    while (!hasExited(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // Waiting without a limit is acceptable now, as a process cannot catch or ignore
            // SIGKILL. The loop repeats only when a signal interrupts the call.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        stopWake.wait_for(lock, PLAYER_POLL);
    }
    *playing = false;
}

void DesktopProcesses::endPlayer() {
    {
        // Setting the flag under the mutex means the waiter cannot miss it between its test and
        // its wait. The lock must be released before the join, because the waiter needs it to
        // finish.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    stopWake.notify_all();
    if (waiter.joinable()) waiter.join();
}
