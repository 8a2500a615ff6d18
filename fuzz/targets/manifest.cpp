// The manifest merge on arbitrary documents: the input is one or two manifests (split at the
// first NUL byte), merged as a network manifest is (mark all, merge, drop what was not listed)
// into an empty catalogue. Whatever they hold, every record id stays a safe path component,
// and the index file written afterwards reads back to the same catalogue.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    MediaBundles& catalogue = *System::getInstance()->mediaBundles;
    catalogue.bundles.clear();
    catalogue.maxCacheSize = 1 << 20;
    for (const std::string& manifest : {input.substr(0, nul), nul == std::string::npos
                                                                  ? std::string()
                                                                  : input.substr(nul + 1)}) {
        if (manifest.empty()) continue;
        catalogue.markAllBundlesForRemove();
        if (catalogue.loadManifest(manifest)) catalogue.removeOldBundles();
    }
    for (const auto& [id, info] : catalogue.bundles) {
        fuzz::check(id == info.id, "a record is filed under another id");
        fuzz::check(BundleId::isSafe(id), "an unsafe id was merged");
    }
    catalogue.saveBundleInfo();
    MediaBundles reloaded;
    fuzz::check(reloaded.loadBundleInfo() || catalogue.bundles.empty(), "the index file does not read back");
    fuzz::check(BundleIndexFile::encode(reloaded.maxCacheSize, reloaded.bundles) ==
              BundleIndexFile::encode(catalogue.maxCacheSize, catalogue.bundles),
          "the index file reads back to another catalogue");
    catalogue.bundles.clear();
    fuzz::forgetEvents();
    return 0;
}
