#pragma once
// The data folder (--data, or the user's data directory) belongs to one running Trel at a
// time, and only to Trel. claim() takes an advisory lock (flock) on the file "trel.lock" in
// the folder, which the kernel frees when the process ends, however it ends; the same file
// marks the folder as Trel's. A folder that is not empty and carries neither the mark nor an
// earlier Trel's bundle index ("bundles.data") is not used, so a user's folder given by
// mistake (--data ~) is never written into.
//
// The claim comes before anything in the folder is read or written: a second copy, or a
// folder that is not ours, touches nothing.

#include <string>

namespace datafolder {

/// The lock file, which is also the folder's mark.
inline constexpr const char* kLockFile = "trel.lock";

class Claim {
public:
    enum class Outcome {
        /// This process holds the folder until it ends (or the Claim is destroyed).
        Taken,
        /// Another process holds the lock.
        InUse,
        /// Not empty and not Trel's.
        NotOurs,
        /// The folder cannot be made, read or locked.
        Unusable,
    };

    Claim() = default;
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    /// Gives the folder up (closes the lock file).
    ~Claim();

    Outcome outcome() const { return result; }
    bool taken() const { return result == Outcome::Taken; }
    /// One line for the user when not taken ("trel: another Trel is using DIR", ...).
    const std::string& message() const { return text; }

    friend Claim claim(const std::string& directory);

private:
    Outcome result = Outcome::Unusable;
    std::string text;
    int fd = -1;
};

/// Makes `directory` (and its parents) when missing, checks it is Trel's, and locks it
/// without waiting. The lock file is not inherited by child processes (players, openers).
Claim claim(const std::string& directory);

}  // namespace datafolder
