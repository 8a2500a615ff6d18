/*
 * Lists the files first, sorts them, then passes each one's bytes to a ZipWriter with the storage
 * method its extension calls for, and finally moves the finished file into place. Errors return
 * early with a message, and a local guard clears away the partial archive on the way out.
 */
#include "tools/bundle/BundlePacker.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/bundle/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

// The extension is lowered first, so "A.PNG" counts as ".png". Such data hardly shrinks further,
// so deflating it would cost time for nothing.
bool isCompressedFormat(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> stored = {".png", ".jpg", ".jpeg", ".mp3", ".ogg", ".mp4",
                                                 ".m4v", ".webm", ".zip", ".gz"};
    return stored.count(ext) != 0;
}

bool isUnpackableName(const std::string& name) {
    if (name.size() >= 256 || name.find('\\') != std::string::npos) return false;
    // Whole components are compared: "a/../b" is refused, while "a..b" is an ordinary name.
    for (const auto& part : fs::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

std::optional<uint64_t> BundlePacker::pack(const fs::path& directory, const fs::path& archive,
                                           const std::string& password, const std::set<std::string>& skip,
                                           std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        error = directory.string() + " is not a directory";
        return std::nullopt;
    }
    std::vector<std::pair<std::string, fs::path>> files;
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        // The link test is needed because is_regular_file follows links and would accept a link to
        // a file.
        if (it->is_symlink() || !it->is_regular_file()) continue;
        const std::string name = fs::relative(it->path(), directory).generic_string();
        // The whole relative name must match: skipping "bundle.xml" leaves "sub/bundle.xml" in the
        // archive.
        if (skip.count(name) == 0) files.emplace_back(name, it->path());
    }
    if (ec) {
        error = "cannot list " + directory.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Directory listings have no fixed order; sorting makes the entry order depend on the names
    // alone.
    std::sort(files.begin(), files.end());

    // Written beside the archive and renamed over it at the end: a failed pack leaves no
    // broken archive and keeps an earlier good one.
    const fs::path partial = archive.string() + ".part";
    // Declared before the ZipWriter and therefore destroyed after it, so the file is removed only
    // once the writer is gone.
    struct RemoveUnlessKept {
        const fs::path& path;
        bool keep = false;
        ~RemoveUnlessKept() {
            std::error_code ignored;
            if (!keep) fs::remove(path, ignored);
        }
    } cleanup{partial};
    ZipWriter zip(partial.string(), password);
    uint64_t total = 0;
    for (const auto& [name, path] : files) {
        if (!isUnpackableName(name)) {
            error = "entry name not allowed in a bundle: " + name;
            return std::nullopt;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        if (!in.good() && !in.eof()) {
            error = "cannot read " + path.string();
            return std::nullopt;
        }
        if (!zip.add(name, data, isCompressedFormat(path) ? ZipWriter::Method::Store : ZipWriter::Method::Deflate))
            break;
        total += data.size();
    }
    // A failed add leaves the loop without setting `error`; the message is taken from the writer
    // here, so finish() must report that failure too.
    if (!zip.finish()) {
        error = zip.error();
        return std::nullopt;
    }
    fs::rename(partial, archive, ec);
    if (ec) {
        error = "cannot write " + archive.string() + ": " + ec.message();
        return std::nullopt;
    }
    cleanup.keep = true;
    return total;
}
