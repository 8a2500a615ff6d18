#pragma once
// The completion mark of an unpacked bundle: a small file, written after the bundle's last
// entry is in place, that lists every file of the bundle's folder with its size. A folder is
// taken for a whole bundle only when its mark is there and the folder holds what the mark
// lists, so a folder thinned by anything (a crash, another program, a user) is never served
// as whole. Knows nothing of the catalogue: the caller names the mark and the folder.

#include <optional>
#include <string>

class BundleCompletion {
public:
    /// Lists the regular files below `folder` (relative paths, sizes) into `markFile`, through
    /// a temporary file renamed over it, so a mark is whole or absent. False when it cannot.
    static bool write(const std::string& markFile, const std::string& folder);
    /// write in two steps: the mark's text for `folder` (the slow part, a walk over its files;
    /// nullopt when it cannot be read), and storing a text as `markFile`. A folder renamed
    /// whole keeps its text, since the mark names paths relative to the folder.
    static std::optional<std::string> describe(const std::string& folder);
    static bool store(const std::string& markFile, const std::string& listing);
    /// `markFile` reads, and every file it lists is a regular file below `folder` of its
    /// size. Files the mark does not list are not looked at.
    static bool holds(const std::string& markFile, const std::string& folder);
};
