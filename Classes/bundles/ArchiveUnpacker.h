#pragma once
// Unpacks one password-protected zip archive into a directory. Knows nothing of the catalogue:
// the caller names the archive, the destination, the password and a stop flag, and receives
// the failure message, if any.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class ArchiveUnpacker {
public:
    /// Receives the one failure message of an unpacking.
    using Report = std::function<void(const char* message)>;

    /// Unpacks every entry of `archive` below `destination` (which exists). Entry names that
    /// are absolute, hold a ".." component or a backslash, or are longer than 255 bytes fail
    /// the unpacking; every entry's checksum is verified, and every write and close of an
    /// output file. Entries are unpacked several at once (on threads of its own, all joined
    /// before it returns). False, with one message to `report`, on the first failure in
    /// archive order, a damaged central directory included; the entries before it stay,
    /// whole, and no file of the failing entry or later ones. `stop` is asked between two
    /// pieces of work (an entry, a piece of an entry): once it is set the unpacking ends
    /// with false and no message.
    /// `maxBytes` (0: no bound) bounds what is written: an entry that inflates past the size
    /// the archive's directory gives it, or entries that together claim more than maxBytes,
    /// fail the unpacking. An archive without entries unpacks to nothing, successfully.
    static bool unpack(const std::string& archive, const std::string& destination,
                       const std::string& password, const std::atomic<bool>& stop,
                       const Report& report, uint64_t maxBytes = 0);
};
