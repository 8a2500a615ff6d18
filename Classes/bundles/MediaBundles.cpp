// MediaBundles: construction, manifest merge, queries and download actions. The cache policy
// and the index file are in MediaBundlesCache.cpp, unpacking and the start-up worker in
// MediaBundlesUnpack.cpp.
#include "Classes/bundles/MediaBundles.h"

#include <tinyxml2.h>

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Classes/bundles/BundleId.h"
#include "Classes/system/Config.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/IDownloadUpdates.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"

namespace {

const char* elementText(const tinyxml2::XMLElement* e) {
    const char* text = e->GetText();
    return text != nullptr ? text : "";
}

int32_t clampToInt32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

MediaBundles::MediaBundles() : maxCacheSize(Config::getInt("MaxCacheSize")) {}

MediaBundles::~MediaBundles() {
    stopWorker();
    // Requests still under way keep the server access alive; their results must not reach
    // a catalogue that is gone.
    if (bundleAccess != nullptr && bundleAccess->getResponse() == this)
        bundleAccess->setResponse(nullptr);
}

void MediaBundles::init() {}

// --- Manifest ---------------------------------------------------------------------------------

bool MediaBundles::loadManifest(const std::string& text) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("bundles");
    if (root == nullptr) return false;
    loadConfigFromManifest(root);
    loadBundlesFromManifest(root);
    return true;
}

void MediaBundles::parseManifest(const char* text) {
    markAllBundlesForRemove();
    if (!loadManifest(text)) return;
    removeOldBundles();
    saveBundleInfo();
    checkAutoload();
}

void MediaBundles::loadConfigFromManifest(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* config = root->FirstChildElement("config");
    if (config == nullptr) return;
    const int32_t megabytes = getXMLInt(config, "maxCacheSizeMb", 0);
    // 2048 MB or more does not fit the 32-bit byte limit: it saturates to the largest one.
    setLimit(megabytes != 0 ? clampToInt32(static_cast<long long>(megabytes) << 20)
                            : Config::getInt("MaxCacheSize"));
}

void MediaBundles::loadBundlesFromManifest(const tinyxml2::XMLElement* root) {
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("bundle"); e != nullptr;
         e = e->NextSiblingElement("bundle")) {
        BundleInfo info = parseBundleInfo(e);
        if (!BundleId::isSafe(info.id) || info.file.empty()) continue;
        updateBundleInfo(std::move(info));
    }
}

MediaBundles::BundleInfo MediaBundles::parseBundleInfo(const tinyxml2::XMLElement* bundle) {
    BundleInfo info;
    const char* id = bundle->Attribute("id");
    info.id = id != nullptr ? id : "";
    // One pass over the children (a manifest holds thousands of entries): each field takes the
    // first element of its name, and the attributes the last one of each name.
    enum Field { File, Autoload, Type, Serial, Priority, Size, Online, OnlineAndroid, Local, Updatable, Fields };
    static constexpr const char* kNames[Fields] = {"file",   "autoload",      "type",  "serial",
                                                   "priority", "uncompressedSize", "online",
                                                   "onlineAndroid", "local", "updatable"};
    const char* first[Fields] = {};
    for (const tinyxml2::XMLElement* child = bundle->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char* name = child->Name();
        const char* text = elementText(child);
        for (int f = 0; f < Fields; ++f) {
            if (std::strcmp(name, kNames[f]) != 0) continue;
            if (first[f] == nullptr) first[f] = text;
            break;
        }
        info.attributes.insert_or_assign(name, text);
    }
    const auto text = [&first](Field f) { return first[f] != nullptr ? first[f] : ""; };
    const auto flag = [&first](Field f, bool fallback) {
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
    info.uncompressedSize = number(Size);
    info.online = text(OnlineAndroid)[0] != '\0' ? text(OnlineAndroid) : text(Online);
    info.local = flag(Local, false);
    info.updatable = flag(Updatable, true);
    return info;
}

void MediaBundles::updateBundleInfo(BundleInfo info) {
    const auto it = bundles.lower_bound(info.id);
    if (it == bundles.end() || it->first != info.id) {
        std::string key = info.id;
        bundles.emplace_hint(it, std::move(key), std::move(info));
        return;
    }
    BundleInfo& known = it->second;
    known.file = std::move(info.file);
    known.type = std::move(info.type);
    known.autoload = info.autoload;
    known.markedForRemove = false;
    known.serialChanged = info.serial != known.serial;
    known.serial = std::move(info.serial);
    known.priority = info.priority;
    known.uncompressedSize = info.uncompressedSize;
    known.online = std::move(info.online);
    known.local = info.local;
    known.updatable = info.updatable;
    for (auto& [key, value] : info.attributes) known.attributes[key] = std::move(value);
}

int32_t MediaBundles::getXMLInt(const tinyxml2::XMLElement* element, const char* name,
                                int32_t fallback) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? clampToInt32(std::strtoll(elementText(child), nullptr, 10)) : fallback;
}

// --- Queries ----------------------------------------------------------------------------------

bool MediaBundles::haveBundle(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return false;
    if (it->second.unpacked) return true;
    return !it->second.online.empty() && System::getInstance()->isConnected();
}

bool MediaBundles::haveBundleThumb(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return false;
    const auto thumb = it->second.attributes.find("thumbBundle");
    if (thumb == it->second.attributes.end()) return false;
    const auto holder = bundles.find(thumb->second);
    return holder != bundles.end() && holder->second.unpacked;
}

std::string MediaBundles::bundleType(std::string id) {
    const auto it = bundles.find(id);
    return it != bundles.end() ? it->second.type : "";
}

std::string MediaBundles::bundleVideoFile(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return "";
    const BundleInfo& info = it->second;
    if (!info.online.empty() && !info.unpacked && System::getInstance()->isConnected()) {
        if (info.online.find(":/") != std::string::npos) return info.online;
        return Config::getString("BundlesSite") + "/" + info.online;
    }
    return bundlePath(id) + "/video.mp4";
}

std::string MediaBundles::bundleThumbFile(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return "";
    const auto& attributes = it->second.attributes;
    const auto thumbBundle = attributes.find("thumbBundle");
    const auto thumbFile = attributes.find("thumbFile");
    if (thumbBundle == attributes.end() || thumbFile == attributes.end()) return "";
    if (bundles.find(thumbBundle->second) == bundles.end()) return "";
    return bundlePath(thumbBundle->second) + "/" + thumbFile->second;
}

std::string MediaBundles::getBundleAttribute(std::string id, std::string name) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return "";
    const auto value = it->second.attributes.find(name);
    return value != it->second.attributes.end() ? value->second : "";
}

std::string MediaBundles::bundleTitle(std::string id) { return getBundleAttribute(id, "title"); }

std::string MediaBundles::bundleSubtitle(std::string id) {
    return getBundleAttribute(id, "subtitle");
}

std::vector<std::string> MediaBundles::getBundlesByType(std::string type) {
    std::vector<std::string> ids;
    for (const auto& [id, info] : bundles)
        if (info.type == type) ids.push_back(id);
    return ids;
}

std::string MediaBundles::bundlePath(std::string id) { return cacheRoot() + "/" + id; }

std::string MediaBundles::bundleInfoFile() {
    return engine::FileUtils::getInstance().getWritablePath() + "/bundles.data";
}

std::string MediaBundles::cacheRoot() {
    return engine::FileUtils::getInstance().getWritablePath() + "/bundles";
}

std::string MediaBundles::temporaryArchivePath(const std::string& id) {
    return engine::FileUtils::getInstance().getWritablePath() + "/" + id + ".tmp";
}

std::string MediaBundles::stagingRoot() {
    return engine::FileUtils::getInstance().getWritablePath() + "/bundles.staging";
}

std::string MediaBundles::stagingPath(const std::string& id) {
    return stagingRoot() + "/" + id;
}

// --- Actions ----------------------------------------------------------------------------------

void MediaBundles::usedBundle(std::string id) {
    const auto it = bundles.find(id);
    if (it != bundles.end()) it->second.lastUsed = static_cast<int32_t>(std::time(nullptr));
}

void MediaBundles::downloadBundle(std::string id) {
    requestDownload(std::move(id), false);
}

void MediaBundles::requestDownload(std::string id, bool resume) {
    const auto it = bundles.find(id);
    if (it == bundles.end() || it->second.downloadRequested) return;
    BundleInfo& info = it->second;
    info.downloadRequested = true;
    System* system = System::getInstance();
    system->designEvent("MediaBundles:Download:" + id, info.uncompressedSize);
    system->trackEvent("MediaBundles", "download", id, info.uncompressedSize);
    assert(bundleAccess && "MediaBundles::downloadBundle before System::init linked the access");
    const auto size = static_cast<unsigned>(info.uncompressedSize);
    if (resume) {
        bundleAccess->resumeBundle(id, info.serial, info.file.c_str(), size);
    } else {
        bundleAccess->getBundle(id, info.serial, info.file.c_str(), size);
    }
}

bool MediaBundles::retryDownload(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end() || !it->second.downloadFailed) return false;
    it->second.downloadFailed = false;
    it->second.downloadRequested = false;
    requestDownload(std::move(id), true);
    return true;
}

void MediaBundles::downloadUpdate(std::string id, float progress) {
    if (listener == nullptr) return;
    const auto it = bundles.find(id);
    if (it == bundles.end()) return;  // dropped by a manifest while downloading
    listener->downloadProgress(id, it->second.type, progress);
}

void MediaBundles::downloadFailed(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end()) return;  // dropped by a manifest while downloading
    it->second.downloadFailed = true;
    checkAutoload();
}
