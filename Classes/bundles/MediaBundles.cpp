// MediaBundles: construction, manifest merge, queries and download actions. The cache policy
// and the index file are in MediaBundlesCache.cpp, unpacking and the start-up worker in
// MediaBundlesUnpack.cpp.
#include "Classes/bundles/MediaBundles.h"

#include <tinyxml2.h>

#include <cassert>
#include <climits>
#include <cstdlib>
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
    maxCacheSize = megabytes != 0 ? clampToInt32(static_cast<long long>(megabytes) << 20)
                                  : Config::getInt("MaxCacheSize");
}

void MediaBundles::loadBundlesFromManifest(const tinyxml2::XMLElement* root) {
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("bundle"); e != nullptr;
         e = e->NextSiblingElement("bundle")) {
        const BundleInfo info = parseBundleInfo(e);
        if (!BundleId::isSafe(info.id) || info.file.empty()) continue;
        updateBundleInfo(info);
    }
}

MediaBundles::BundleInfo MediaBundles::parseBundleInfo(const tinyxml2::XMLElement* bundle) {
    BundleInfo info;
    const char* id = bundle->Attribute("id");
    info.id = id != nullptr ? id : "";
    info.file = getXMLString(bundle, "file", "");
    info.autoload = getXMLBool(bundle, "autoload", false);
    info.type = getXMLString(bundle, "type", "");
    info.serial = getXMLString(bundle, "serial", "");
    info.priority = getXMLInt(bundle, "priority", 0);
    info.uncompressedSize = getXMLInt(bundle, "uncompressedSize", 0);
    info.online = getXMLString(bundle, "online", "");
    const std::string onlineAndroid = getXMLString(bundle, "onlineAndroid", "");
    if (!onlineAndroid.empty()) info.online = onlineAndroid;
    info.local = getXMLBool(bundle, "local", false);
    info.updatable = getXMLBool(bundle, "updatable", true);
    for (const tinyxml2::XMLElement* child = bundle->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        info.attributes[child->Name()] = elementText(child);
    return info;
}

void MediaBundles::updateBundleInfo(const BundleInfo& info) {
    const auto it = bundles.find(info.id);
    if (it == bundles.end()) {
        bundles.emplace(info.id, info);
        return;
    }
    BundleInfo& known = it->second;
    known.file = info.file;
    known.type = info.type;
    known.autoload = info.autoload;
    known.markedForRemove = false;
    known.serialChanged = info.serial != known.serial;
    known.serial = info.serial;
    known.priority = info.priority;
    known.uncompressedSize = info.uncompressedSize;
    known.online = info.online;
    known.local = info.local;
    known.updatable = info.updatable;
    for (const auto& [key, value] : info.attributes) known.attributes[key] = value;
}

std::string MediaBundles::getXMLString(const tinyxml2::XMLElement* element, const char* name,
                                       const std::string& fallback) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? std::string(elementText(child)) : fallback;
}

bool MediaBundles::getXMLBool(const tinyxml2::XMLElement* element, const char* name, bool fallback) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? std::string(elementText(child)) == "true" : fallback;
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
    const auto it = bundles.find(id);
    if (it == bundles.end() || it->second.downloadRequested) return;
    BundleInfo& info = it->second;
    info.downloadRequested = true;
    System* system = System::getInstance();
    system->designEvent("MediaBundles:Download:" + id, info.uncompressedSize);
    system->trackEvent("MediaBundles", "download", id, info.uncompressedSize);
    assert(bundleAccess && "MediaBundles::downloadBundle before System::init linked the access");
    bundleAccess->getBundle(id, info.serial, info.file.c_str(),
                            static_cast<unsigned>(info.uncompressedSize));
}

bool MediaBundles::retryDownload(std::string id) {
    const auto it = bundles.find(id);
    if (it == bundles.end() || !it->second.downloadFailed) return false;
    it->second.downloadFailed = false;
    it->second.downloadRequested = false;
    downloadBundle(std::move(id));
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
