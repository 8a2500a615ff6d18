#pragma once
// What a manifest names of a bundle's archive, checked once the download is complete and
// before it is unpacked (DownloadRecord::archiveMismatch).

#include <string>

struct ExpectedArchive {
    /// SHA-256, 64 lower-case hex digits; "" = not named.
    std::string sha256;
    /// Size in bytes; negative = not named.
    long long bytes = -1;
    /// Both must be named (a manifest verified with the publisher's key lists them for every
    /// archive): an archive without them is refused.
    bool required = false;
};
