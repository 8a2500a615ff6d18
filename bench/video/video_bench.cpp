// The in-app player against the players a Linux user would pick: the same 1080p H.264 file
// played in a window of the same size on the same X display by the app's player, by ffplay and
// by mpv (when installed), one after the other, PAIRS rounds (`--pairs N`). Each runs as its
// own process, so each is charged exactly its own user + system CPU time (all threads), its
// sound goes to a null device, and its dropped frames are read from its own report. Prints,
// per size and player, min and median CPU seconds and the most frames dropped, and
// ratio = our median ÷ theirs. The old decode-only line (ffmpeg -f null) stays as information.
//
// Without a DISPLAY the bench starts its own Xvfb at 1920 × 1080. `--size WxH` measures one
// size only; `--pictures yuv|rgba` makes our player hand its pictures over that way instead of
// the way it picks for the renderer (to compare the two). `--play FILE W H KIND` is the child
// mode that plays FILE in our window and prints "dropped=N".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/platform/desktop/video/VideoPlayer.h"
#include "engine/audio/AudioEngine.h"
#include "engine/host/WindowHost.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr int PAIRS = 10;  // the default; fewer only for a quick look
constexpr double kSeconds = 10;
const std::string VIDEO = TREL_BINARY_DIR "/bench/video/bench-1080p-10s.mp4";
const std::string MPV_SCRIPT = TREL_BINARY_DIR "/bench/video/report-drops.lua";

struct Run {
    bool ok = false;
    double cpu = 0;  // user + system seconds of the process and its threads
    int dropped = 0;
    std::string output;  // its standard output and error
};

/// Runs `args` (no shell) with `env` added, its output captured; its own CPU time from wait4.
Run runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    Run run;
    char pattern[] = "/tmp/trel-video-bench-XXXXXX";
    const int out = mkstemp(pattern);
    if (out < 0) return run;
    unlink(pattern);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    run.ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    lseek(out, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<size_t>(n));
    close(out);
    return run;
}

bool have(const char* program) {
    return runProgram({"sh", "-c", std::string("command -v ") + program}).ok;
}

/// The number after the last `key` in `text`, or -1.
int lastNumberAfter(const std::string& text, const std::string& key) {
    const size_t at = text.rfind(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

bool makeVideo() {
    if (std::filesystem::exists(VIDEO)) return true;
    std::filesystem::create_directories(std::filesystem::path(VIDEO).parent_path());
    return runProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", std::to_string(kSeconds),
                       "-c:v", "libx264", "-preset", "fast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k",
                       "-shortest", VIDEO})
        .ok;
}

// mpv reports what it dropped (frames not shown, and frames its decoder skipped) as it ends.
bool writeMpvScript() {
    std::ofstream script(MPV_SCRIPT);
    script << "local dropped = 0\n"
              "local function count() dropped = (mp.get_property_number('frame-drop-count', 0) or 0) +\n"
              "  (mp.get_property_number('decoder-frame-drop-count', 0) or 0) end\n"
              "mp.add_periodic_timer(0.25, count)\n"
              "mp.register_event('end-file', function() count(); io.stderr:write('dropped=' .. dropped .. '\\n') end)\n";
    return static_cast<bool>(script);
}

Run ours(const char* self, int w, int h, const std::string& pictures) {
    Run run = runProgram({self, "--play", VIDEO, std::to_string(w), std::to_string(h), pictures},
                         {"SDL_AUDIODRIVER=dummy"});
    run.dropped = lastNumberAfter(run.output, "dropped=");
    return run;
}

Run ffplay(int w, int h) {
    // -stats: the status line's fd= counts the frames it dropped.
    Run run = runProgram({"ffplay", "-autoexit", "-loglevel", "info", "-stats", "-x", std::to_string(w), "-y",
                          std::to_string(h), "-left", "0", "-top", "0", "-noborder", VIDEO},
                         {"SDL_AUDIODRIVER=dummy"});
    run.dropped = lastNumberAfter(run.output, "fd=");
    return run;
}

Run mpv(int w, int h) {
    Run run = runProgram({"mpv", "--no-config", "--ao=null", "--no-border", "--geometry=" + std::to_string(w) + "x" +
                          std::to_string(h) + "+0+0", "--no-keepaspect-window", "--script=" + MPV_SCRIPT,
                          "--msg-level=all=error", VIDEO});
    run.dropped = lastNumberAfter(run.output, "dropped=");
    return run;
}

// Decoding alone, as information: what a frame costs before anything is shown.
Run decodeOnly() {
    return runProgram({"ffmpeg", "-loglevel", "error", "-i", VIDEO, "-f", "null", "-"});
}

struct Series {
    std::vector<double> cpu;
    int droppedMost = 0;
    bool failed = false;
    void add(const Run& run) {
        failed = failed || !run.ok;
        cpu.push_back(run.cpu);
        droppedMost = std::max(droppedMost, run.dropped);
    }
    double min() const { return *std::min_element(cpu.begin(), cpu.end()); }
    double median() const {
        std::vector<double> v = cpu;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// Our window and player, as the app shows a story: the child mode.
int play(const std::string& file, int w, int h, const std::string& pictures) {
    engine::FileUtils::getInstance().setSearchPaths({TREL_SOURCE_ASSETS});
    engine::WindowHost::Options options;
    options.title = "Trel video bench";
    options.width = w;
    options.height = h;
    options.resizable = false;
    auto host = engine::WindowHost::create(options);
    if (!host) return 1;
    engine::AudioEngine::getInstance().useSdlBackend();
    engine::SceneManager::getInstance().runWithScene(engine::Scene::create());
    VideoPlayer player(false, pictures == "yuv"    ? VideoPlayer::Pictures::Yuv
                              : pictures == "rgba" ? VideoPlayer::Pictures::Rgba
                                                   : VideoPlayer::Pictures::ForRenderer);
    host->setOverlay(&player);
    std::string failure;
    player.play(file, [&](const std::string& why) {
        failure = why;
        host->requestQuit();
    });
    host->run();
    std::printf("dropped=%d\n", player.getDroppedPictures());
    host->setOverlay(nullptr);
    if (!failure.empty()) std::fprintf(stderr, "video_bench: %s\n", failure.c_str());
    return failure.empty() ? 0 : 1;
}

// An Xvfb of our own, for a machine without a display; stopped when the bench ends.
struct OwnDisplay {
    pid_t pid = -1;
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~OwnDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void printLine(const char* them, int w, int h, const Series& ourSeries, const Series& theirs) {
    std::printf("video %-6s %dx%d ours min=%.3fs median=%.3fs dropped=%d theirs min=%.3fs median=%.3fs "
                "dropped=%d%s ratio=%.3f\n",
                them, w, h, ourSeries.min(), ourSeries.median(), ourSeries.droppedMost, theirs.min(),
                theirs.median(), theirs.droppedMost, ourSeries.failed || theirs.failed ? " FAILED" : "",
                ourSeries.median() / theirs.median());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--play")
        return play(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    int pairs = PAIRS;
    std::vector<std::pair<int, int>> sizes{{1920, 1080}, {1024, 768}};
    std::string pictures = "renderer";
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i], value = i + 1 < argc ? argv[i + 1] : "";
        int w = 0, h = 0;
        if (option == "--pairs" && std::atoi(value.c_str()) > 0) {
            pairs = std::atoi(value.c_str());
        } else if (option == "--size" && std::sscanf(value.c_str(), "%dx%d", &w, &h) == 2 &&
                   w > 0 && h > 0) {
            sizes = {{w, h}};
        } else if (option == "--pictures" && (value == "yuv" || value == "rgba")) {
            pictures = value;
        } else {
            std::fprintf(stderr, "video_bench: [--pairs N] [--size WxH] [--pictures yuv|rgba]\n");
            return 2;
        }
    }
    if (!makeVideo() || !writeMpvScript()) {
        std::fprintf(stderr, "video_bench: could not make %s\n", VIDEO.c_str());
        return 1;
    }
    OwnDisplay display;
    if (std::getenv("DISPLAY") == nullptr && !display.start()) {
        std::fprintf(stderr, "video_bench: no DISPLAY and no Xvfb\n");
        return 1;
    }
    const bool withFfplay = have("ffplay"), withMpv = have("mpv");
    if (!withFfplay && !withMpv) {
        std::fprintf(stderr, "video_bench: neither ffplay nor mpv is installed (scripts/setup --bench installs both)\n");
        return 1;
    }
    if (!withMpv) std::fprintf(stderr, "video_bench: no mpv (scripts/setup --bench installs it); ffplay only\n");
    bool failed = false;
    for (const auto& [w, h] : sizes) {
        Series againstFfplay, againstMpv, ffplaySeries, mpvSeries;
        for (int pair = 0; pair < pairs; ++pair) {
            // A, B, A, C: each of theirs beside a run of ours.
            if (withFfplay) {
                againstFfplay.add(ours(argv[0], w, h, pictures));
                ffplaySeries.add(ffplay(w, h));
            }
            if (withMpv) {
                againstMpv.add(ours(argv[0], w, h, pictures));
                mpvSeries.add(mpv(w, h));
            }
        }
        if (withFfplay) printLine("ffplay", w, h, againstFfplay, ffplaySeries);
        if (withMpv) printLine("mpv", w, h, againstMpv, mpvSeries);
        failed = failed || againstFfplay.failed || againstMpv.failed || ffplaySeries.failed || mpvSeries.failed;
    }
    Series decode;
    for (int pair = 0; pair < std::min(pairs, 3); ++pair) decode.add(decodeOnly());
    std::printf("decode ffmpeg -f null (information) min=%.3fs median=%.3fs\n", decode.min(), decode.median());
    return failed ? 1 : 0;
}
