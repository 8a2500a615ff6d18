#include "Classes/bundles/BundleId.h"

namespace {

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

}  // namespace

bool BundleId::isSafe(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || isControl(c)) return false;
    return true;
}

bool BundleId::isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.size() > 255 || path[0] == '/') return false;
    for (const char c : path)
        if (c == '\\' || isControl(c)) return false;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}
