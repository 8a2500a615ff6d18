#pragma once
// Shared set-up of the fuzz targets: a private temporary directory per process (removed when
// the process ends), the packaged assets as the asset root, System initialised with the test
// platform (the app's real configuration, so archives packed for the app decrypt), and a
// headless renderer for the targets that build nodes or load pictures.
//
// Each target calls what it needs from LLVMFuzzerInitialize or lazily on its first input;
// everything here lives until the process ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

/// A property every input must keep: when it does not, says which and aborts (a finding).
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

/// The process's own empty directory below $TREL_FUZZ_SCRATCH, else /dev/shm, else the system's
/// temporary directory.
const std::filesystem::path& scratchDir();
/// Writes `size` bytes to `name` inside scratchDir() (replacing it); answers the full path.
std::string writeScratch(const std::string& name, const uint8_t* data, size_t size);
/// The source tree's assets/ folder, ending in "/".
std::string assetsDir();
/// FileUtils searches assets/ only, the writable directory is scratchDir()/data, and System is
/// initialised once with the test platform.
void initSystem();
/// Drops what the test platform recorded (analytics and quality events): call after each input
/// so memory stays flat over millions of inputs.
void forgetEvents();
/// A 256 × 192 headless frame with the software renderer, made once (also sets up assets/).
void initHeadless();
/// Drops the pictures only the texture cache still holds: call after each input of a target
/// that loads pictures, as every spelling of a file's path ("a/../b.png") is a key of its own.
void forgetPictures();

}  // namespace fuzz
