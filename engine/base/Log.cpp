/*
 * Filters lines by a process-wide threshold, formats them into a fixed buffer and writes them to
 * stderr. The threshold starts from the environment and setLogLevel may replace it at any time
 * from any thread.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

// Unset or unknown values mean Info; the match is case-sensitive.
LogLevel levelFromEnvironment() {
    const char* value = std::getenv("TREL_LOG");
    if (!value) return LogLevel::Info;
    if (std::strcmp(value, "debug") == 0) return LogLevel::Debug;
    if (std::strcmp(value, "warn") == 0) return LogLevel::Warn;
    if (std::strcmp(value, "error") == 0) return LogLevel::Error;
    return LogLevel::Info;
}

// A function-local static, so the environment is read on first use and logging works even from
// other files' static constructors.
std::atomic<int>& threshold() {
    static std::atomic<int> level{static_cast<int>(levelFromEnvironment())};
    return level;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

}  // namespace

void setLogLevel(LogLevel level) {
    threshold().store(static_cast<int>(level));
}

void log(LogLevel level, const char* tag, const char* format, ...) {
    if (static_cast<int>(level) < threshold().load()) return;
    // Longer messages are cut to 2047 characters. Formatting happens before the lock, so threads
    // wait only for the write.
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // One write per line under a lock, so lines of different threads never interleave.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), tag ? tag : "", message);
}

}  // namespace engine
