#pragma once
// File access for the whole engine: the asset search roots, the writable directory, and
// reading whole files as text, bytes or property lists.
//
// Names: an absolute path ("/...") names a file on disk as it stands; a relative name is
// looked for under each asset root in order, and the first root that has it wins. With no
// roots set, a relative name is found nowhere. Roots and the writable directory are stored
// with a trailing "/". All functions are safe to call from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/Value.h"

namespace engine {

class FileUtils {
public:
    /// One per process: the asset roots and the writable directory are the program's, set by
    /// its entry (or a test) before anything reads a file.
    static FileUtils& getInstance();

    // --- Asset roots ------------------------------------------------------------------------
    /// Replaces the roots (searched in the given order).
    void setSearchPaths(const std::vector<std::string>& directories);
    /// Adds a root at the end (or in front); a root already present is not added twice.
    void addSearchPath(const std::string& directory, bool front = false);
    std::vector<std::string> getSearchPaths() const;

    // --- Writable directory -----------------------------------------------------------------
    /// Sets the writable directory and creates it (with its parents) when missing; answers
    /// false (and keeps the previous one) when it cannot be created.
    bool setWritablePath(const std::string& directory);
    /// The writable directory, ending with "/". Until set: $XDG_DATA_HOME/trel/ (or
    /// ~/.local/share/trel/), created on first use.
    std::string getWritablePath() const;

    // --- Look-up ----------------------------------------------------------------------------
    static bool isAbsolutePath(const std::string& path);
    /// A regular file by the rules above.
    bool isFileExist(const std::string& filename) const;
    /// A directory on disk (absolute) or under a root (relative).
    bool isDirectoryExist(const std::string& path) const;
    /// The path on disk of the file, or "" when it is not found.
    std::string fullPathForFilename(const std::string& filename) const;

    // --- Reading ----------------------------------------------------------------------------
    /// The whole file as text; "" (and a warning line) when it cannot be read. Use
    /// isFileExist to tell a missing file from an empty one.
    std::string getStringFromFile(const std::string& filename) const;
    /// The whole file as bytes; empty (and a warning line) when it cannot be read.
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    /// An XML property list whose top element is a dictionary: dict, array, key, string,
    /// integer, real, true, false (data and date read as their text). Empty, with a warning
    /// line, when the file is missing, malformed or its top element is not a dictionary.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    /// The same, from property-list text in memory.
    static ValueMap getValueMapFromString(const std::string& text);

private:
    FileUtils();
    ~FileUtils();
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
