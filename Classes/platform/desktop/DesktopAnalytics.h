#pragma once
// The desktop's analytics: one JSON object per line and per event, flushed at once, in a
// local file (default: writable directory + "analytics.jsonl"). Objects hold "kind"
// ("design", "quality", "screen", "track"), the event's fields ("name", or "category"/
// "action"/"label"; "message" for quality events), "value" and "time" (seconds since the
// epoch). No device or personal identifier is written: the user's home directory in any text
// reads "~". Every function may be called on any thread; lines never interleave.

#include <cstdio>
#include <mutex>
#include <string>

class DesktopAnalytics {
public:
    /// `file` empty: writable directory + "analytics.jsonl", resolved on the first event.
    explicit DesktopAnalytics(std::string file = {});
    ~DesktopAnalytics();
    DesktopAnalytics(const DesktopAnalytics&) = delete;
    DesktopAnalytics& operator=(const DesktopAnalytics&) = delete;

    /// The file in use (opened, or resolved, on the first call).
    std::string getFile();

    void designEvent(const char* name, float value);
    void qualityEvent(const char* name, const char* message);
    void trackShowScreen(const char* screen);
    void trackEvent(const char* category, const char* action, const char* label, int value);

    /// `text` with every occurrence of the user's home directory replaced by "~".
    static std::string withoutHome(std::string text);

private:
    std::FILE* open();  // caller holds mutex
    void write(const std::string& fields);
    static std::string field(const char* key, const std::string& value);

    std::mutex mutex;
    std::string configured;
    std::string path;
    std::FILE* stream = nullptr;
};
