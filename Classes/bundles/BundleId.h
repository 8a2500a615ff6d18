#pragma once
// Bundle ids (and archive file names) become path components: of the cache directory, the
// temporary archive, the files the bundle tool writes. Only names that are one safe component
// are accepted.

#include <string>

class BundleId {
public:
    /// Not empty, not "." or "..", no "/", "\\", NUL or other control character.
    static bool isSafe(const std::string& name);
    /// A path inside a bundle's folder, by the rule for archive entry names: relative, at most
    /// 255 bytes, no ".." component, no backslash, NUL or other control character. Manifest
    /// fields that name a file inside a bundle (thumbFile, a local bundle's file) obey it.
    static bool isSafeRelativePath(const std::string& path);
};
