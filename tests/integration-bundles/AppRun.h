#pragma once
// Runs the real app (`trel --headless`) as a child process for the bundle end-to-end tests:
// every run is bounded in time, its output kept for the failure message.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/system/SystemTestEnv.h"

extern char** environ;

namespace trel_test {

struct AppResult {
    int exitCode = -1;  // -1: killed (time limit)
    std::string output;
};

/// Starts trel with `args`, its output into `outputFile`; the child's pid, or -1. A non-empty
/// `wrapper` is a command line that runs trel (its arguments following it).
inline pid_t startApp(const std::vector<std::string>& args, const std::filesystem::path& outputFile,
                      const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> all = wrapper;
    all.push_back(TREL_APP);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, all[0].c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

/// Waits for `pid` at most `seconds` (then kills it with signal 9); its exit code or -1.
inline int waitForApp(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs trel with `args` to its end (at most `seconds`).
inline AppResult runApp(const std::vector<std::string>& args,
                        const std::filesystem::path& outputFile, double seconds = 120) {
    AppResult result;
    const pid_t pid = startApp(args, outputFile);
    if (pid > 0) result.exitCode = waitForApp(pid, seconds);
    result.output = readFile(outputFile);
    return result;
}

/// The "ZipPassword" of the app's packaged configuration (what the shipped archives use).
inline std::string appZipPassword() {
    const std::string config =
        readFile(std::string(TREL_SOURCE_DIR) + "/assets/commons/config.xml");
    const std::string entry = "id=\"ZipPassword\" value=\"";
    const size_t at = config.find(entry);
    if (at == std::string::npos) return "";
    const size_t start = at + entry.size();
    return config.substr(start, config.find('"', start) - start);
}

/// `trel-bundle pack DIR OUT` with the app's password; the unpacked size, or -1.
inline long packForApp(const std::filesystem::path& dir, const std::filesystem::path& out) {
    std::filesystem::create_directories(out.parent_path());
    const std::string command = std::string(TREL_BUNDLE_TOOL) + " pack '" + dir.string() + "' '" +
                                out.string() + "' --config '" + TREL_SOURCE_DIR +
                                "/assets/commons/config.xml' 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    if (::pclose(p) != 0) return -1;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return std::stol(text.substr(text.rfind('\n') + 1));
}

/// `trel-bundle pack DIR OUT` under a password that is not the app's (a download that works
/// and an unpack that cannot); false when packing failed.
inline bool packWithAnotherPassword(const std::filesystem::path& dir,
                                    const std::filesystem::path& out) {
    const std::filesystem::path config = dir.parent_path() / "another-password.xml";
    writeFile(config, "<config><string id=\"ZipPassword\" value=\"not-ours\"/></config>");
    const std::string command = std::string(TREL_BUNDLE_TOOL) + " pack '" + dir.string() + "' '" +
                                out.string() + "' --config '" + config.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

/// Bytes that do not compress (a stand-in for video frames).
inline std::string noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

}  // namespace trel_test
