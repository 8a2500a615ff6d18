#pragma once
// The programs the desktop app starts, never through a shell:
// - the opener (default "xdg-open") for web and mail addresses: handed only http(s) and
//   mailto addresses (others are refused with a log line);
// - the video player (the setting, else the first of mpv, vlc found on PATH), with exactly two
//   arguments after its own: the end-of-options marker "--" and the video, which must pass
//   isPlayableVideo.
// Threads: one waiter thread per running player, owned and joined. Destroying this ends a
// player still running (SIGTERM, SIGKILL after 1 s) and joins its waiter; an opener still
// running is left to the system (it hands the address on and exits by itself). Main thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class DesktopProcesses {
public:
    DesktopProcesses() = default;
    ~DesktopProcesses();
    DesktopProcesses(const DesktopProcesses&) = delete;
    DesktopProcesses& operator=(const DesktopProcesses&) = delete;

    /// Split at spaces; empty: mpv or vlc from PATH.
    void setPlayerCommand(const std::string& command) { playerCommand = command; }
    /// Split at spaces.
    void setOpenerCommand(const std::string& command) { openerCommand = command; }

    /// Starts the opener on `address` when it is an http(s) or mailto address.
    void openAddress(const std::string& address);
    /// Starts the player on `video`; `ended` runs on the main thread once the player has
    /// exited, or at once (on this thread) when the video is refused or no player starts.
    /// isPlaying() stays true until `ended` has run.
    void playVideo(const std::string& video, std::function<void()> ended);
    bool isPlaying() const { return playing->load(); }

    /// True when `video` may be handed to the player: an http(s) address without spaces or
    /// control characters, or an absolute path below the bundle cache
    /// (BundleDirectories::cacheRoot) with no ".." component.
    static bool isPlayableVideo(const std::string& video);

private:
    std::vector<std::string> player() const;
    void waitForPlayer(pid_t pid, std::function<void()> ended);
    void endPlayer();
    void reapOpeners();

    std::string playerCommand;
    std::string openerCommand = "xdg-open";
    // Shared with the main-thread function that reports the end, which may run after this.
    std::shared_ptr<std::atomic<bool>> playing = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::condition_variable stopWake;
    bool stopping = false;  // under mutex
    std::thread waiter;
    std::vector<pid_t> openers;
};
