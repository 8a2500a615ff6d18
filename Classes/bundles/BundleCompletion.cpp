#include "Classes/bundles/BundleCompletion.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// First line of a mark; then one line per file: "<size> <path length>:<path>" (the length
// lets a path hold any byte but NUL).
constexpr const char* kHeader = "trel bundle complete 1";

}  // namespace

bool BundleCompletion::write(const std::string& markFile, const std::string& folder) {
    const std::optional<std::string> listing = describe(folder);
    return listing && store(markFile, *listing);
}

std::optional<std::string> BundleCompletion::describe(const std::string& folder) {
    std::ostringstream text;
    text << kHeader << '\n';
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const std::string path = fs::relative(it->path(), folder, ec).generic_string();
        const uintmax_t size = it->file_size(ec);
        if (ec) return std::nullopt;
        text << size << ' ' << path.size() << ':' << path << '\n';
    }
    if (ec) return std::nullopt;
    return text.str();
}

bool BundleCompletion::store(const std::string& markFile, const std::string& listing) {
    std::error_code ec;
    fs::create_directories(fs::path(markFile).parent_path(), ec);
    const std::string part = markFile + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << listing;
        out.flush();
        if (!out) {
            fs::remove(part, ec);
            return false;
        }
    }
    if (std::rename(part.c_str(), markFile.c_str()) != 0) {
        fs::remove(part, ec);
        return false;
    }
    return true;
}

bool BundleCompletion::holds(const std::string& markFile, const std::string& folder) {
    std::ifstream in(markFile, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return false;
    for (;;) {
        unsigned long long size = 0;
        size_t length = 0;
        char space = 0, colon = 0;
        if (!(in >> size)) return in.eof();
        if (!in.get(space) || space != ' ' || !(in >> length) || !in.get(colon) || colon != ':' ||
            length == 0 || length > 4096)
            return false;
        std::string path(length, '\0');
        if (!in.read(path.data(), static_cast<std::streamsize>(length)) || in.get() != '\n')
            return false;
        std::error_code ec;
        const fs::path file = fs::path(folder) / path;
        if (fs::is_symlink(file, ec) || !fs::is_regular_file(file, ec) ||
            fs::file_size(file, ec) != size || ec)
            return false;
    }
}
