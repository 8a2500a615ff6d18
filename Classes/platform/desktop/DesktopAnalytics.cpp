/*
 * Appends analytics events to a text file, one JSON object per line. The event methods build their
 * fields, passing texts through field(), and hand them to write(), which adds the time and appends
 * the line. The file is opened on first use and stays open until destruction; the mutex covers the
 * stream and its path.
 */
#include "Classes/platform/desktop/DesktopAnalytics.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Classes/system/JsonText.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

DesktopAnalytics::DesktopAnalytics(std::string file) : configured(std::move(file)) {}

DesktopAnalytics::~DesktopAnalytics() {
    if (stream != nullptr) std::fclose(stream);
}

std::string DesktopAnalytics::getFile() {
    // Opening first is what fills in `path`, so asking for the name also creates the file if it
    // can be made.
    std::lock_guard lock(mutex);
    open();
    return path;
}

// Call with the mutex held. After a failed open the stream stays null, so the next call tries
// again.
std::FILE* DesktopAnalytics::open() {
    if (stream == nullptr) {
        path = configured.empty() ? engine::FileUtils::getInstance().getWritablePath() + "analytics.jsonl"
                                  : configured;
        stream = std::fopen(path.c_str(), "a");
        if (stream == nullptr) ENGINE_LOGW("DesktopAnalytics", "cannot open the analytics file %s", path.c_str());
    }
    return stream;
}

// The user's home directory names a person: it never reaches the file.
std::string DesktopAnalytics::withoutHome(std::string text) {
    const char* home = std::getenv("HOME");
    // A home of "/" would turn every slash into "~", and an empty one would match everywhere.
    if (home == nullptr || std::strlen(home) < 2) return text;
    const std::string h = home;
    for (size_t at = text.find(h); at != std::string::npos; at = text.find(h, at + 1)) text.replace(at, h.size(), "~");
    return text;
}

void DesktopAnalytics::write(const std::string& fields) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", now);
    const std::string line = "{" + fields + ", \"time\": " + time + "}\n";
    std::lock_guard lock(mutex);
    if (std::FILE* f = open()) {
        std::fputs(line.c_str(), f);
        // Flushed per event, so lines already written survive if the process ends abruptly.
        std::fflush(f);
    }
}

std::string DesktopAnalytics::field(const char* key, const std::string& value) {
    return JsonText::quote(key) + ": " + JsonText::quote(withoutHome(value));
}

void DesktopAnalytics::designEvent(const char* name, float value) {
    char number[32];
    // Nine significant digits are enough to restore any finite float exactly: 0.1f is written as
    // 0.100000001.
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
    write("\"kind\": \"design\", " + field("name", name) + ", \"value\": " + number);
}

void DesktopAnalytics::qualityEvent(const char* name, const char* message) {
    write("\"kind\": \"quality\", " + field("name", name) + ", " + field("message", message) + ", \"value\": 0");
}

void DesktopAnalytics::trackShowScreen(const char* screen) {
    write("\"kind\": \"screen\", " + field("name", screen) + ", \"value\": 0");
}

void DesktopAnalytics::trackEvent(const char* category, const char* action, const char* label, int value) {
    write("\"kind\": \"track\", " + field("category", category) + ", " + field("action", action) + ", " +
          field("label", label) + ", \"value\": " + std::to_string(value));
}
