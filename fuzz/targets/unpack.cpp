// The archive unpacker on arbitrary archives, decrypted with the app's password: every
// input unpacks or fails with an event, and nothing is ever written outside the destination.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/BundleService.h"

namespace fs = std::filesystem;

namespace {

/// Every entry of the scratch directory but the archive and the destination.
size_t strayEntries() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(fuzz::scratchDir())) {
        const std::string name = entry.path().filename().string();
        if (name != "archive.zip" && name != "out" && name != "data") ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = fuzz::writeScratch("archive.zip", data, size);
    const fs::path out = fuzz::scratchDir() / "out";
    fs::create_directories(out);
    trel_test::unzipFile(archive, out.string());
    fuzz::check(strayEntries() == 0, "an entry was written outside the destination");
    fs::remove_all(out);
    fuzz::forgetEvents();
    return 0;
}
