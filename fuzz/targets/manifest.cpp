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
#include "tests/support/BundleService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    MediaBundles& catalogue = *AppBundles::get();
    catalogue.catalogue().clear();
    catalogue.catalogue().setCacheLimit(1 << 20);
    for (const std::string& manifest : {input.substr(0, nul), nul == std::string::npos
                                                                  ? std::string()
                                                                  : input.substr(nul + 1)}) {
        if (manifest.empty()) continue;
        catalogue.catalogue().markAllForRemove();
        if (catalogue.catalogue().loadManifest(manifest)) catalogue.removeOldBundles();
    }
    for (const std::string& id : catalogue.catalogue().ids()) {
        const BundleInfo& info = catalogue.catalogue().at(id);
        fuzz::check(id == info.id, "a record is filed under another id");
        fuzz::check(BundleId::isSafe(id), "an unsafe id was merged");
    }
    catalogue.saveBundleInfo();
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    fuzz::check(reloaded.loadBundleInfo() || catalogue.catalogue().empty(),
                "the index file does not read back");
    fuzz::check(reloaded.catalogue().indexBytes() == catalogue.catalogue().indexBytes(),
                "the index file reads back to another catalogue");
    catalogue.catalogue().clear();
    fuzz::forgetEvents();
    return 0;
}
