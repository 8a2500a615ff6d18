// The parents' settings file on arbitrary text (it can be edited by hand): every input reads
// into settings within their ranges, the defaults when it is damaged, and what is written back
// reads again to the same settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/system/ParentSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParentSettings read;
    const bool whole = ParentSettings::parse(text, "fuzz input", read);
    fuzz::check(whole || read == ParentSettings::defaults(),
                "a damaged file did not give the defaults");
    fuzz::check(read.musicVolume >= 0 && read.musicVolume <= 100,
                "the music volume is out of range");
    fuzz::check(read.effectsVolume >= 0 && read.effectsVolume <= 100,
                "the effects volume is out of range");
    const auto& choices = ParentSettings::cacheChoices();
    fuzz::check(read.maxCacheSize == 0 ||
                    (read.maxCacheSize >= choices.front() && read.maxCacheSize <= choices.back()),
                "the cache limit is out of range");
    ParentSettings again;
    fuzz::check(ParentSettings::parse(read.toText(), "written back", again) && again == read,
                "the written settings do not read back");
    return 0;
}
