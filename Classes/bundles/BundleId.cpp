/*
 * Checks a name byte by byte for use as a single path component.
 */
#include "Classes/bundles/BundleId.h"

bool BundleId::isSafe(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}
