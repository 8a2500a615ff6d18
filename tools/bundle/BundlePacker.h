#pragma once
// Packs every regular file below a directory into one encrypted archive (ZipWriter), entry
// names relative to the directory with "/" separators, in byte order of the names. Files of
// formats that are compressed already (pictures, sounds, videos, archives) are stored, the
// others deflated. Symbolic links are not followed and not packed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

class BundlePacker {
public:
    /// The total uncompressed size in bytes, or nothing (with `error` set). Relative names in
    /// `skip` are left out. Names the app would refuse to unpack (a backslash, a ".."
    /// component, 256 bytes or more) fail the packing.
    static std::optional<uint64_t> pack(const std::filesystem::path& directory,
                                        const std::filesystem::path& archive,
                                        const std::string& password,
                                        const std::set<std::string>& skip, std::string& error);
};
