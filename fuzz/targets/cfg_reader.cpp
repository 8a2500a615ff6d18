// The configuration reader on arbitrary files: every input either reads into a table or raises
// one of the documented exceptions; the table then answers every query of every kind.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "Classes/system/CfgReader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeScratch("config.xml", data, size);
    try {
        const CfgReader cfg(path, "");
        // The keys a configuration usually holds, asked as every kind: each answer is a
        // value or the documented "not found" / "is not" error.
        for (const char* key : {"ZipPassword", "MaxCacheSize", "a", "Where", "1"}) {
            if (cfg.hasString(key)) (void)cfg.getString(key);
            if (cfg.hasInt(key)) (void)cfg.getInt(key);
            if (cfg.hasFloat(key)) (void)cfg.getFloat(key);
            if (cfg.hasBool(key)) (void)cfg.getBool(key);
            if (cfg.hasPoint(key)) (void)cfg.getPoint(key);
            try {
                (void)cfg.getPoint(key);
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    } catch (const std::logic_error&) {  // invalid_argument / out_of_range of a bad point
    }
    fuzz::forgetEvents();
    return 0;
}
