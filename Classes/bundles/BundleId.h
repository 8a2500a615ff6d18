#pragma once
// Bundle ids (and archive file names) become path components: of the cache directory, the
// temporary archive, the files the bundle tool writes. Only names that are one safe component
// are accepted.

#include <string>

class BundleId {
public:
    /// Not empty, not "." or "..", no "/", "\\", NUL or other control character.
    static bool isSafe(const std::string& name);
};
