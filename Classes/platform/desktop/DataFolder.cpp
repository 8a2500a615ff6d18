/*
 * Decides whether this process may use a data folder, and holds it through an open, locked file.
 * claim() makes the folder, opens the existing lock file or, when there is none, asks isOurs()
 * before creating it, and then takes the lock without waiting. The resulting Claim owns the
 * descriptor: moving it hands the lock on, and destroying it closes the file.
 */
#include "Classes/platform/desktop/DataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace datafolder {

namespace {

namespace fs = std::filesystem;

// Empty, marked, or an earlier Trel's (its index file, written before folders were marked).
// Listing reads no file of the folder.
bool isOurs(const fs::path& dir, std::error_code& error) {
    bool empty = true;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // One known name is enough, whatever other files were listed before it.
        if (name == kLockFile || name == "bundles.data") return true;
        empty = false;
    }
    return !error && empty;
}

}  // namespace

// The source is left with -1, so a descriptor is closed by just one Claim.
Claim::Claim(Claim&& other) noexcept
    : result(other.result), text(std::move(other.text)), fd(std::exchange(other.fd, -1)) {}

Claim& Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        result = other.result;
        text = std::move(other.text);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

Claim::~Claim() {
    if (fd >= 0) ::close(fd);
}

Claim claim(const std::string& directory) {
    Claim made;
    const auto fail = [&made](Claim::Outcome outcome, const std::string& why) {
        made.result = outcome;
        made.text = "trel: " + why;
        // Every failure happens before made.fd is set, so a failed Claim holds no descriptor.
        return std::move(made);
    };
    std::error_code error;
    fs::create_directories(directory, error);
    const std::string unwritable = "cannot write into the data directory " + directory +
                                   " (give a writable one with --data DIR)";
    if (error) return fail(Claim::Outcome::Unusable, unwritable);
    const std::string lockPath = (fs::path(directory) / kLockFile).string();
    // Opened without O_CREAT first, so that a missing mark shows as ENOENT before anything is
    // written. O_NOFOLLOW makes a symbolic link of that name an error, reported as Unusable.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            return fail(Claim::Outcome::Unusable,
                        "cannot open " + lockPath + " (" + std::strerror(errno) + ")");
        // Another copy starting at the same moment may make the file between the two opens:
        // the listing then sees it, and the lock below decides.
        if (!isOurs(directory, error))
            return fail(Claim::Outcome::NotOurs,
                        error ? "cannot read the data directory " + directory
                              : directory +
                                    " holds files that are not Trel's; give Trel an empty or new "
                                    "folder with --data DIR");
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return fail(Claim::Outcome::Unusable, unwritable);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return fail(busy ? Claim::Outcome::InUse : Claim::Outcome::Unusable,
                    busy ? "another Trel is using " + directory
                         : "cannot lock the data directory " + directory);
    }
    made.fd = fd;
    made.result = Claim::Outcome::Taken;
    return made;
}

}  // namespace datafolder
