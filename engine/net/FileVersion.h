#pragma once
// The version of a served file, as the validators of its answers: an ETag made of its size and
// its modification time (nanoseconds), and that time as an HTTP date. Shared by the content
// server, the end-to-end tests' site server and HttpClient's file:// answers, so all three
// name a file's version alike. Header-only: the servers do not link the engine.

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace engine {

struct FileVersion {
    std::string etag;
    std::string lastModified;
    unsigned long long size = 0;  // bytes
};

/// False when the file cannot be read for its size and time.
inline bool fileVersion(const std::filesystem::path& file, FileVersion& version) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    version.etag = text;
    version.size = static_cast<unsigned long long>(info.st_size);
    std::tm utc{};
    gmtime_r(&info.st_mtim.tv_sec, &utc);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    version.lastModified = text;
    return true;
}

}  // namespace engine
