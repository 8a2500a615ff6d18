#pragma once
// Tagged log lines on stderr: "[level] tag: message". Thread-safe.

namespace engine {

enum class LogLevel { Debug, Info, Warn, Error };

void log(LogLevel level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Lines below this level are dropped (default Info; TREL_LOG=debug lowers it).
void setLogLevel(LogLevel level);

}  // namespace engine

#define ENGINE_LOGD(tag, ...) ::engine::log(::engine::LogLevel::Debug, tag, __VA_ARGS__)
#define ENGINE_LOGI(tag, ...) ::engine::log(::engine::LogLevel::Info, tag, __VA_ARGS__)
#define ENGINE_LOGW(tag, ...) ::engine::log(::engine::LogLevel::Warn, tag, __VA_ARGS__)
#define ENGINE_LOGE(tag, ...) ::engine::log(::engine::LogLevel::Error, tag, __VA_ARGS__)
