/*
 * Finds files by absolute path or under an ordered list of asset roots, reads them whole, and
 * turns XML property lists into Value trees. Look-ups go through Impl::resolve, which takes the
 * test to apply (file or directory), and the readers pass the path it finds to readWhole.
 * Property-list text is parsed by tinyxml2 and then walked by plistDict and plistValue, which call
 * each other for nested data. One shared mutex guards the roots and the writable directory; it is
 * not held while a file is read or parsed. The readers answer a failure with a warning and an
 * empty result.
 */
#include "engine/io/FileUtils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "engine/base/Log.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

constexpr const char* kTag = "FileUtils";

// An empty name stays empty: a slash added to it would turn it into the root of the file system.
std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// The error_code overload makes a failed query count as "no" instead of throwing; isDirectory does
// the same.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool createDirectories(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The disk is asked again because create_directories also answers false when the directory was
    // already there.
    return isDirectory(dir);
}

std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset. With neither variable the result is
    // "/tmp/.local/share/trel/".
    if (xdg && *xdg) return withTrailingSlash(xdg) + "trel/";
    const char* home = std::getenv("HOME");
    return withTrailingSlash(home && *home ? home : "/tmp") + ".local/share/trel/";
}

// Takes the size from the end position, then reads in one go. Container needs one-byte elements,
// as std::string and std::vector<uint8_t> have. On failure out may already be resized, so callers
// discard it.
template <class Container>
bool readWhole(const std::string& path, Container& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 when it fails, which must not reach resize as a huge unsigned size.
    if (size < 0) return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0) in.read(reinterpret_cast<char*>(out.data()), size);
    // A read that ends short sets the stream's fail state and so answers false; an empty file
    // skips the read and succeeds.
    return static_cast<bool>(in);
}

// --- Property lists -------------------------------------------------------------------------

const char* textOf(const tinyxml2::XMLElement* e) {
    const char* text = e->GetText();  // null for an empty element
    return text ? text : "";
}

Value plistValue(const tinyxml2::XMLElement* e);

// Steps from key to key and takes the element after each as its value. When a key occurs twice,
// the later value replaces the earlier.
ValueMap plistDict(const tinyxml2::XMLElement* dict) {
    ValueMap map;
    for (const auto* key = dict->FirstChildElement("key"); key;
         key = key->NextSiblingElement("key")) {
        const auto* value = key->NextSiblingElement();
        // A key with no value of its own gets a null Value. The sequence key a, key b, true gives
        // a = null and b = true.
        if (!value || std::strcmp(value->Name(), "key") == 0) {
            map[textOf(key)] = Value();
            continue;
        }
        map[textOf(key)] = plistValue(value);
    }
    return map;
}

// Picks the kind by element name and recurses for dictionaries and arrays, as deep as the document
// nests.
Value plistValue(const tinyxml2::XMLElement* e) {
    const char* name = e->Name();
    if (std::strcmp(name, "dict") == 0) return Value(plistDict(e));
    if (std::strcmp(name, "array") == 0) {
        ValueVector items;
        for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            items.push_back(plistValue(c));
        return Value(std::move(items));
    }
    if (std::strcmp(name, "integer") == 0) {
        int64_t v = 0;
        const char* t = textOf(e);
        // from_chars ignores the locale and leaves v at 0 when no number starts the text or it
        // does not fit: "12px" gives 12, an empty element 0.
        std::from_chars(t, t + std::strlen(t), v);
        return Value(v);
    }
    if (std::strcmp(name, "real") == 0) {
        double v = 0.0;
        const char* t = textOf(e);
        std::from_chars(t, t + std::strlen(t), v);
        return Value(v);
    }
    if (std::strcmp(name, "true") == 0) return Value(true);
    if (std::strcmp(name, "false") == 0) return Value(false);
    // Element names not matched above end here too and are kept as text.
    return Value(std::string(textOf(e)));  // string, data, date
}

}  // namespace

struct FileUtils::Impl {
    // Look-ups share the lock and changes take it alone; mutable lets const methods lock it.
    mutable std::shared_mutex mutex;
    std::vector<std::string> roots;
    mutable std::string writable;  // "" until set or first asked

    // Answers the first path that passes the test, or "" when none does. With roots "/a/" and
    // "/b/" and x.png just in the second, "x.png" gives "/b/x.png".
    std::string resolve(const std::string& name, bool (*test)(const std::string&)) const {
        // An empty name would otherwise yield a root itself, which passes the directory test.
        if (name.empty()) return {};
        if (isAbsolutePath(name)) return test(name) ? name : std::string();
        std::shared_lock lock(mutex);
        for (const auto& root : roots) {
            std::string candidate = root + name;
            if (test(candidate)) return candidate;
        }
        return {};
    }
};

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

FileUtils::FileUtils() : _impl(std::make_unique<Impl>()) {}
FileUtils::~FileUtils() = default;

void FileUtils::setSearchPaths(const std::vector<std::string>& directories) {
    // Clearing and refilling happen under one lock, so a look-up in another thread cannot see a
    // half-filled list.
    std::unique_lock lock(_impl->mutex);
    _impl->roots.clear();
    for (const auto& d : directories) {
        // The slash is added before comparing, so "data" and "data/" count as one root; the first
        // keeps its place.
        std::string root = withTrailingSlash(d);
        if (std::find(_impl->roots.begin(), _impl->roots.end(), root) == _impl->roots.end())
            _impl->roots.push_back(std::move(root));
    }
}

void FileUtils::addSearchPath(const std::string& directory, bool front) {
    std::unique_lock lock(_impl->mutex);
    std::string root = withTrailingSlash(directory);
    auto& roots = _impl->roots;
    // A root already present keeps its position, even when front is true.
    if (std::find(roots.begin(), roots.end(), root) != roots.end()) return;
    roots.insert(front ? roots.begin() : roots.end(), std::move(root));
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::shared_lock lock(_impl->mutex);
    // Copied under the lock, so the caller can walk the list without it.
    return _impl->roots;
}

bool FileUtils::setWritablePath(const std::string& directory) {
    const std::string dir = withTrailingSlash(directory);
    // An empty name is refused because an empty writable means "not set yet". The directory is
    // created before the lock is taken, so look-ups do not wait for the disk here.
    if (dir.empty() || !createDirectories(dir)) {
        ENGINE_LOGW(kTag, "cannot create the writable directory %s", directory.c_str());
        return false;
    }
    std::unique_lock lock(_impl->mutex);
    _impl->writable = dir;
    return true;
}

std::string FileUtils::getWritablePath() const {
    // Locked exclusively despite the const, since the first call may fill in writable.
    std::unique_lock lock(_impl->mutex);
    if (_impl->writable.empty()) {
        _impl->writable = defaultWritablePath();
        // The path is kept even when creation fails, so later calls neither try again nor repeat
        // the warning.
        if (!createDirectories(_impl->writable))
            ENGINE_LOGW(kTag, "cannot create the writable directory %s", _impl->writable.c_str());
    }
    return _impl->writable;
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !_impl->resolve(filename, isRegularFile).empty();
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    return !_impl->resolve(path, isDirectory).empty();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    return _impl->resolve(filename, isRegularFile);
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string text;
    const std::string path = fullPathForFilename(filename);
    // The file can vanish between look-up and reading; readWhole then fails and the result is the
    // same as for a missing file.
    if (path.empty() || !readWhole(path, text)) {
        ENGINE_LOGW(kTag, "cannot read %s", filename.c_str());
        return {};
    }
    return text;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::vector<uint8_t> data;
    const std::string path = fullPathForFilename(filename);
    if (path.empty() || !readWhole(path, data)) {
        ENGINE_LOGW(kTag, "cannot read %s", filename.c_str());
        return {};
    }
    return data;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    // Checked first to give a missing file its own warning. A file that exists but cannot be read
    // arrives as "" and is then rejected by the parser.
    if (!isFileExist(filename)) {
        ENGINE_LOGW(kTag, "property list %s not found", filename.c_str());
        return {};
    }
    return getValueMapFromString(getStringFromFile(filename));
}

ValueMap FileUtils::getValueMapFromString(const std::string& text) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        ENGINE_LOGW(kTag, "property list is not well-formed XML: %s", doc.ErrorStr());
        return {};
    }
    const tinyxml2::XMLElement* top = doc.RootElement();
    // Steps inside a plist wrapper; a bare dict as the root element is accepted too. An empty
    // wrapper leaves top null, which the next test catches.
    if (top && std::strcmp(top->Name(), "plist") == 0) top = top->FirstChildElement();
    if (!top || std::strcmp(top->Name(), "dict") != 0) {
        ENGINE_LOGW(kTag, "property list has no top-level dictionary");
        return {};
    }
    return plistDict(top);
}

}  // namespace engine
