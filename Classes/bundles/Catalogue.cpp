/*
 * Parses the XML manifest and folds it into a map sorted by id, in which what this device knows of
 * a bundle (unpacked, last use, requested downloads) outlives each new manifest. loadManifest sets
 * the limit from the config, then passes each entry that survives the id and path checks from
 * parseBundleInfo to merge. takeIndex restores what indexBytes saved but, unlike merge, replaces
 * whole records, device state included, so an index taken after a manifest overwrites what that
 * manifest merged. Nothing here takes a lock, so use from several threads has to be ordered by the
 * caller.
 */
#include "Classes/bundles/Catalogue.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Classes/bundles/BundleId.h"

namespace {

// GetText is null for an element with no leading text, such as <title/>. Such an element therefore
// counts as present but empty, which differs from a missing one wherever a fallback applies.
const char* elementText(const tinyxml2::XMLElement* e) {
    const char* text = e->GetText();
    return text != nullptr ? text : "";
}

// A plain cast would wrap: 4294967297 would read as 1, whereas here it becomes INT32_MAX. Numbers
// too long even for long long were already saturated by strtoll.
int32_t clampToInt32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The leading decimal number of the text of `element`'s child `name` (0 when there is none),
// or `fallback` without such a child.
int32_t childInt(const tinyxml2::XMLElement* element, const char* name, int32_t fallback) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? clampToInt32(std::strtoll(elementText(child), nullptr, 10))
                            : fallback;
}

// The id is an XML attribute, while the other fields are child elements. A missing id becomes "",
// and loadManifest drops the entry.
BundleInfo parseBundleInfo(const tinyxml2::XMLElement* bundle) {
    BundleInfo info;
    const char* id = bundle->Attribute("id");
    info.id = id != nullptr ? id : "";
    // One pass over the children (a manifest holds thousands of entries): each field takes the
    // first element of its name, and the attributes the last one of each name.
    enum Field {
        File,
        Autoload,
        Type,
        Serial,
        Priority,
        Size,
        Online,
        OnlineAndroid,
        Local,
        Updatable,
        // Stands last so that its value is the number of fields, which sizes both arrays below.
        // kNames has to keep the order of the enum, or a text lands in the wrong field.
        Fields
    };
    static constexpr const char* kNames[Fields] = {
        "file",   "autoload",      "type",  "serial",   "priority", "uncompressedSize",
        "online", "onlineAndroid", "local", "updatable"};
    // Borrowed pointers into the XML document; they are copied into `info` before the document
    // goes away. Null means the element was absent.
    const char* first[Fields] = {};
    size_t children = 0;
    for (const tinyxml2::XMLElement* child = bundle->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        ++children;
    std::vector<BundleAttributes::Entry> pairs;
    pairs.reserve(children);
    for (const tinyxml2::XMLElement* child = bundle->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char* name = child->Name();
        const char* text = elementText(child);
        for (int f = 0; f < Fields; ++f) {
            if (std::strcmp(name, kNames[f]) != 0) continue;
            if (first[f] == nullptr) first[f] = text;
            break;
        }
        pairs.emplace_back(name, text);
    }
    info.attributes = BundleAttributes::fromUnsorted(std::move(pairs));
    const auto text = [&first](Field f) { return first[f] != nullptr ? first[f] : ""; };
    const auto flag = [&first](Field f, bool fallback) {
        // Just the exact text "true" is true: "1", "True" or " true" read as false, even for a
        // flag whose fallback is true. The fallback applies to a missing element alone.
        return first[f] != nullptr ? std::strcmp(first[f], "true") == 0 : fallback;
    };
    const auto number = [&first](Field f) {
        return first[f] != nullptr ? clampToInt32(std::strtoll(first[f], nullptr, 10)) : 0;
    };
    info.file = text(File);
    info.autoload = flag(Autoload, false);
    info.type = text(Type);
    info.serial = text(Serial);
    info.priority = number(Priority);
    // A size is a count of bytes: a negative one would cancel others in the cache's sum (and
    // reach the download as an enormous unsigned bound).
    info.uncompressedSize = std::max<int32_t>(0, number(Size));
    // An empty onlineAndroid falls back to online just as a missing one does.
    info.online = text(OnlineAndroid)[0] != '\0' ? text(OnlineAndroid) : text(Online);
    info.local = flag(Local, false);
    info.updatable = flag(Updatable, true);
    return info;
}

}  // namespace

// The default is kept twice because `limit` is overwritten by manifests and the index, while
// defaultLimit has to survive for a later config that names no size.
Catalogue::Catalogue(int32_t defaultCacheLimit)
    : limit(defaultCacheLimit), defaultLimit(defaultCacheLimit) {}

// --- Manifest ---------------------------------------------------------------------------------

bool Catalogue::loadManifest(const std::string& text) {
    // Whitespace is preserved, so padding around a value stays part of it. That matters to flags
    // and ids; numbers tolerate leading blanks because strtoll skips them.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("bundles");
    if (root == nullptr) return false;
    // Without a config element the current limit stays, for example the one from the index. A
    // config with no size, or with 0, goes back to the default; 300 gives 300 << 20 = 314572800
    // bytes.
    if (const tinyxml2::XMLElement* config = root->FirstChildElement("config")) {
        const int32_t megabytes = childInt(config, "maxCacheSizeMb", 0);
        // 2048 MB or more does not fit the 32-bit byte limit: it saturates to the largest one.
        limit =
            megabytes != 0 ? clampToInt32(static_cast<long long>(megabytes) << 20) : defaultLimit;
    }
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("bundle"); e != nullptr;
         e = e->NextSiblingElement("bundle")) {
        BundleInfo info = parseBundleInfo(e);
        // The file becomes a path (below "bundles/" in the assets for a local bundle, below
        // the site on the server): one that could leave its folder is ignored like none.
        if (!BundleId::isSafe(info.id) || !BundleId::isSafeRelativePath(info.file)) continue;
        merge(std::move(info));
    }
    // A bundles root is enough for true, even when no entry was usable.
    return true;
}

// Besides the fields the header names, a known record also keeps downloadFailed and autoRequested,
// so a manifest loaded again in the same run does not give CachePolicy::nextAutoload a second
// automatic try.
void Catalogue::merge(BundleInfo info) {
    const auto it = records.lower_bound(info.id);
    if (it == records.end() || it->first != info.id) {
        // The key is copied first because the record, its id included, is moved into the map.
        std::string key = info.id;
        records.emplace_hint(it, std::move(key), std::move(info));
        return;
    }
    BundleInfo& known = it->second;
    known.file = std::move(info.file);
    known.type = std::move(info.type);
    known.autoload = info.autoload;
    known.markedForRemove = false;
    // Has to run before the serial is overwritten on the next line. Known "7" and incoming "8" set
    // the flag; merging "8" once more clears it.
    known.serialChanged = info.serial != known.serial;
    known.serial = std::move(info.serial);
    known.priority = info.priority;
    known.uncompressedSize = info.uncompressedSize;
    known.online = std::move(info.online);
    known.local = info.local;
    known.updatable = info.updatable;
    known.attributes.assign(std::move(info.attributes));
}

// Meant to run before loadManifest: afterwards the records still marked are those the manifest did
// not list, or listed with an id or file that was refused. When loadManifest returns false no mark
// was cleared, so check its result before erasing by mark.
void Catalogue::markAllForRemove() {
    for (auto& [id, info] : records) info.markedForRemove = true;
}

// --- Records ----------------------------------------------------------------------------------

const BundleInfo* Catalogue::find(const std::string& id) const {
    const auto it = records.find(id);
    return it != records.end() ? &it->second : nullptr;
}

// Map nodes do not move, so the pointer stays valid while other ids are inserted or erased, and
// ends when its own record is erased.
BundleInfo* Catalogue::find(const std::string& id) {
    const auto it = records.find(id);
    return it != records.end() ? &it->second : nullptr;
}

const BundleInfo& Catalogue::at(const std::string& id) const {
    return records.at(id);
}
BundleInfo& Catalogue::at(const std::string& id) {
    return records.at(id);
}

BundleInfo& Catalogue::record(const std::string& id) {
    // One search serves both as the lookup and as the insertion hint.
    const auto it = records.lower_bound(id);
    if (it != records.end() && it->first == id) return it->second;
    BundleInfo info;
    info.id = id;
    return records.emplace_hint(it, id, std::move(info))->second;
}

std::vector<std::string> Catalogue::ids() const {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const auto& entry : records) out.push_back(entry.first);
    return out;
}

// --- Queries ----------------------------------------------------------------------------------

bool Catalogue::haveBundleThumb(const std::string& id) const {
    const BundleInfo* info = find(id);
    if (info == nullptr) return false;
    const auto thumb = info->attributes.find("thumbBundle");
    if (thumb == info->attributes.end()) return false;
    // The thumbnail may live in another bundle than the one asked about, and it is that holder
    // which must be unpacked. A missing thumbFile does not count against it.
    const BundleInfo* holder = find(thumb->second);
    // A thumbnail name that could leave its bundle's folder names no thumbnail.
    const auto file = info->attributes.find("thumbFile");
    return holder != nullptr && holder->unpacked &&
           (file == info->attributes.end() || BundleId::isSafeRelativePath(file->second));
}

std::string Catalogue::bundleType(const std::string& id) const {
    const BundleInfo* info = find(id);
    return info != nullptr ? info->type : "";
}

// An unknown id, a missing attribute and an empty value all give "", so callers cannot tell them
// apart.
std::string Catalogue::getBundleAttribute(const std::string& id, const std::string& name) const {
    const BundleInfo* info = find(id);
    if (info == nullptr) return "";
    const auto value = info->attributes.find(name);
    return value != info->attributes.end() ? value->second : "";
}

std::string Catalogue::bundleTitle(const std::string& id) const {
    return getBundleAttribute(id, "title");
}

std::string Catalogue::bundleSubtitle(const std::string& id) const {
    return getBundleAttribute(id, "subtitle");
}

std::vector<std::string> Catalogue::getBundlesByType(const std::string& type) const {
    std::vector<std::string> ids;
    for (const auto& [id, info] : records)
        if (info.type == type) ids.push_back(id);
    return ids;
}

bool Catalogue::isUnpacked(const std::string& id) const {
    const BundleInfo* info = find(id);
    return info != nullptr && info->unpacked;
}

bool Catalogue::downloadFailed(const std::string& id) const {
    const BundleInfo* info = find(id);
    return info != nullptr && info->downloadFailed;
}

// --- Downloads the parents see -----------------------------------------------------------------

const std::vector<std::string>& Catalogue::downloadTypes() {
    static const std::vector<std::string> types = {"video", "clip", "park"};
    return types;
}

bool Catalogue::isDownload(const BundleInfo& info) {
    const std::vector<std::string>& types = downloadTypes();
    return info.unpacked && !info.local &&
           std::find(types.begin(), types.end(), info.type) != types.end();
}

std::map<std::string, int64_t> Catalogue::downloadedSizes() const {
    std::map<std::string, int64_t> sizes;
    // Seeding gives types without downloads their 0. The loop below adds no further keys, since
    // isDownload admits just these types.
    for (const std::string& type : downloadTypes()) sizes[type] = 0;
    // The sums are 64-bit because a few bundles can pass the 32-bit range: three of 1 GiB make
    // 3221225472 bytes.
    for (const auto& [id, info] : records)
        if (isDownload(info)) sizes[info.type] += info.uncompressedSize;
    return sizes;
}

// --- Index file -------------------------------------------------------------------------------

std::vector<uint8_t> Catalogue::indexBytes() const {
    // Writes `limit` and not cacheLimit(), so a limit the parents chose never replaces the other
    // one in the file.
    return BundleIndexFile::encode(limit, records);
}

// Records the file does not list stay as they are; nothing is cleared first.
void Catalogue::takeIndex(BundleIndexFile::Contents&& contents) {
    limit = contents.maxCacheSize;
    for (auto& r : contents.records) {
        // The same floor as in parseBundleInfo, since an index may carry a negative size too.
        r.info.uncompressedSize = std::max<int32_t>(0, r.info.uncompressedSize);
        // The file lists its records in id order: each one goes at the end.
        if (records.empty() || std::prev(records.end())->first < r.info.id) {
            // Appending with the end as hint costs constant time per record, so an ordered file
            // loads in linear time.
            std::string id = r.info.id;
            records.emplace_hint(records.end(), std::move(id), std::move(r.info));
        } else {
            // Catches ids out of order or already known: with "a" and "c" present, "b" is inserted
            // in its place and a second "c" replaces the first.
            records[r.info.id] = std::move(r.info);
        }
    }
}
