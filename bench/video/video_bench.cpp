// Plays a 1080p, 30 fps H.264 video (made once with ffmpeg into the build folder) through the
// in-app player in real time — a 1024 × 768 headless frame drawn 60 times a second, the sound
// on SDL's dummy device as the clock — and decodes the same file with `ffmpeg -i FILE -f null -`,
// alternately, PAIRS times (`--pairs N`: fewer, for a quick look while profiling). Prints the
// CPU seconds (all threads) of each, min and median, the pictures the player dropped, and
// ratio = player median ÷ ffmpeg median.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/platform/desktop/video/VideoPlayer.h"
#include "engine/audio/AudioEngine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"

namespace {

constexpr int PAIRS = 10;  // the default; fewer only for a quick look
constexpr const char* VIDEO = TREL_BINARY_DIR "/bench/video/bench-1080p.mp4";

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// Runs `args` (no shell), waits for it; true when it exited with 0.
bool runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeVideo() {
    if (std::filesystem::exists(VIDEO)) return true;
    std::filesystem::create_directories(std::filesystem::path(VIDEO).parent_path());
    return runProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "4", "-c:v", "libx264",
                       "-preset", "fast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", "-shortest", VIDEO});
}

double ffmpegDecode() {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    if (!runProgram({"ffmpeg", "-loglevel", "error", "-i", VIDEO, "-f", "null", "-"})) return -1;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

/// CPU seconds of the whole process while the player plays the video at its own rate.
double playerRun(engine::HeadlessHost& host, int& dropped) {
    VideoPlayer player(false);
    host.setOverlay(&player);
    const double before = cpuSeconds(RUSAGE_SELF);
    player.play(VIDEO, nullptr);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 * 20 && player.isPlaying(); ++i) {  // at most 20 s
        host.stepFrames(1);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    const double used = cpuSeconds(RUSAGE_SELF) - before;
    dropped = player.getDroppedPictures();
    host.setOverlay(nullptr);
    return used;
}

void printRow(const char* name, std::vector<double> v, const std::string& extra) {
    std::sort(v.begin(), v.end());
    std::printf("%-8s min=%.3fs median=%.3fs%s\n", name, v.front(), v[v.size() / 2], extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = PAIRS;
    if (argc == 3 && std::string(argv[1]) == "--pairs") pairs = std::max(1, std::atoi(argv[2]));
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!makeVideo()) {
        std::fprintf(stderr, "video_bench: ffmpeg could not make %s\n", VIDEO);
        return 1;
    }
    engine::FileUtils::getInstance().setSearchPaths({TREL_SOURCE_ASSETS});
    auto host = engine::HeadlessHost::create({1024, 768});
    if (!host) return 1;
    engine::AudioEngine::getInstance().useSdlBackend();  // real time: the sound device is the clock
    std::vector<double> ffmpeg, ours;
    int droppedMost = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        ffmpeg.push_back(ffmpegDecode());
        int dropped = 0;
        ours.push_back(playerRun(*host, dropped));
        droppedMost = std::max(droppedMost, dropped);
    }
    std::sort(ffmpeg.begin(), ffmpeg.end());
    std::sort(ours.begin(), ours.end());
    printRow("ffmpeg", ffmpeg, "");
    printRow("player", ours,
             " dropped=" + std::to_string(droppedMost) + " ratio=" +
                 std::to_string(ours[ours.size() / 2] / ffmpeg[ffmpeg.size() / 2]));
    return 0;
}
