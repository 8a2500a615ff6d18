/*
 * Turns the catalogue's bundles of one type into carousel items and decides what a tap on play
 * leads to. init collects the entries, and populateDragList then builds a sprite and a ring item
 * for each, so init has to come first. Later picture changes go through the bundle id each item
 * carries, not through the entries. The play path counts repeated requests for one bundle, sends
 * that count with its analytics events, and limits retries through times kept in the app state.
 */
#include "Classes/scenes/VideoListHelper.h"

#include <cstdlib>

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/Skewer.h"
#include "Classes/ui/WaveMover.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr double RETRY_INTERVAL = 10.0;  // seconds between two retries of one bundle

// A failed download is asked for again by the child's tap at most once per RETRY_INTERVAL,
// so a child hammering play does not hammer the server. Records the retry it allows.
bool mayAskAgain(const std::string& id) {
    System* system = System::getInstance();
    // A bundle whose download has not failed passes without being recorded, so the interval starts
    // only with a retry that follows a failure.
    if (!AppBundles::get()->catalogue().downloadFailed(id)) return true;
    const double now = engine::SceneManager::getInstance().getTotalTime();
    // The times live in the app state and not in the helper, so leaving the screen and coming back
    // does not lift the limit.
    auto& lastRetry = system->appState.lastRetry;
    const auto last = lastRetry.find(id);
    // A refused tap leaves the recorded time alone, so hammering does not prolong the wait: after
    // a retry at 100.0 s, a tap at 109.9 s is refused and one at 110.0 s is allowed.
    if (last != lastRetry.end() && now - last->second < RETRY_INTERVAL) return false;
    lastRetry[id] = now;
    return true;
}

}  // namespace

VideoListHelper::VideoDataT* VideoListHelper::VideoDataT::create(std::string thumbFile,
                                                                 std::string bundleId) {
    auto* entry = engine::create<VideoDataT>();
    entry->thumbFile = std::move(thumbFile);
    entry->bundleId = std::move(bundleId);
    return entry;
}

void VideoListHelper::init(const std::string& type, const std::string& defaultThumbnail) {
    defaultThumb = defaultThumbnail;
    // Entries are added to those already there, so a second call would list the bundles twice.
    for (const std::string& id : AppBundles::get()->catalogue().getBundlesByType(type))
        videos.emplace_back(VideoDataT::create(getSuitableThumb(id, defaultThumbnail), id));
}

std::string VideoListHelper::getSuitableThumb(const std::string& id,
                                              const std::string& defaultThumb) {
    const MediaBundles& bundles = *AppBundles::get();
    return bundles.catalogue().haveBundleThumb(id) ? bundles.bundleThumbFile(id) : defaultThumb;
}

void VideoListHelper::populateDragList(DragList* list, engine::Node* container) {
    const float width = engine::SceneManager::getInstance().getVisibleSize().width;
    Skewer* skewer = Skewer::create(engine::Vec2(0.0f, 0.0f), width);
    // Every thumbnail is assumed to have the same width; it is taken from one that loaded, so
    // a broken picture cannot pile every entry on one spot.
    std::vector<engine::Node*> sprites;
    // Runs parallel to sprites and videos: the same index means the same entry in all three.
    std::vector<bool> loaded;
    for (const auto& entry : videos) {
        bool own = false;
        sprites.push_back(screen::createSprite(entry->thumbFile, defaultThumb, &own));
        loaded.push_back(own);
    }
    // Thumbnails 200 wide stand 170 apart and so overlap a little; with five of them the ring is
    // 850 long and halfRange is 425.
    const float spacing = 0.85f * screen::firstLoadedWidth(sprites, loaded);
    const float halfRange = static_cast<float>(videos.size()) * spacing * 0.5f;
    float x = 1.0f;
    for (size_t k = 0; k < videos.size(); ++k) {
        VideoDataT* entry = videos[k].get();
        engine::Node* sprite = sprites[k];
        sprite->setPosition(x, 0.0f);
        x += spacing;
        // The pointer holds no reference; the entry lives as long as videos keeps it, so this
        // helper must outlast any use of the user data.
        sprite->setUserData(entry);
        container->addChild(sprite);

        auto* item = RingHorizontalDragListItem::create(sprite, engine::Vec2(0.0f, 0.0f), halfRange);
        // One skewer serves all the items, while each gets a wave mover of its own below.
        item->addModifier(skewer);
        // drand48 yields 0 up to but not including 1, so the speed lies from 0.5 to just under 1.5
        // and the items do not move in step.
        const auto speed = static_cast<float>(drand48() + 0.5);
        item->addModifier(WaveMover::create(engine::Vec2(0.0f, 0.0f), 10.0f, speed,
                                            static_cast<float>(static_cast<double>(k) * 1.57)));
        item->setBundleId(entry->bundleId);
        list->addItem(item);
    }
}

void VideoListHelper::updateThumbs(DragList* list, const std::string& defaultThumb) {
    for (const auto& item : list->getItems()) {
        // The cast relies on the views being the sprites that populateDragList made. Only the
        // picture changes; position, modifiers and the entry's thumbFile stay as they were.
        auto* sprite = static_cast<engine::Sprite*>(item->getView());
        screen::setPicture(sprite, getSuitableThumb(item->getBundleId(), defaultThumb),
                           defaultThumb);
    }
}

std::string VideoListHelper::parseCategory(const std::string& id) {
    const std::string type = AppBundles::get()->catalogue().bundleType(id);
    // Any type other than these two falls to the invalid key. Config::getString throws for a
    // missing key, so all three must be in the configuration as strings.
    const char* key = type == "clip"    ? "TrackingClipId"
                      : type == "video" ? "TrackingVideoId"
                                        : "TrackingInvalidId";
    return Config::getString(key);
}

std::string VideoListHelper::parseName(const std::string& id) {
    std::string result;
    size_t start = 0;
    for (size_t end = id.find('_'); end != std::string::npos; end = id.find('_', start)) {
        std::string piece = id.substr(start, end - start);
        // Lowering the whole piece first makes "FOREST_x" come out as "Forest x". Only ASCII
        // letters change; other bytes pass through.
        for (char& c : piece)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!piece.empty() && piece[0] >= 'a' && piece[0] <= 'z')
            piece[0] = static_cast<char>(piece[0] - 'a' + 'A');
        result += piece + " ";
        start = end + 1;
    }
    // Without a "_" the id comes back unchanged; after a trailing one, substr gives an empty text,
    // so "forest_" becomes "Forest ".
    return result + id.substr(start);
}

bool VideoListHelper::playMediaFromVideoData(const VideoDataT* entry, const std::string& name) {
    const std::string& id = entry->bundleId;
    // Counts requests in a row for one bundle: taps on A, A, B, A count 1, 2, 1, 1.
    if (lastBundleId.empty() || lastBundleId != id) playCount = 0;
    ++playCount;
    lastBundleId = id;
    const std::string category = parseCategory(id);
    const std::string readable = parseName(id);

    System* system = System::getInstance();
    MediaBundles& bundles = *AppBundles::get();
    // Asked first, so a bundle that is there plays whatever the download choice or the connection.
    if (bundles.haveBundle(id)) {
        bundles.usedBundle(id);
        system->designEvent(name + ":play:" + id, playCount);
        system->trackEvent(name, "play", id, playCount);
        system->trackShowScreen(category + ":" + readable);
        system->playVideo(bundles.bundleVideoFile(id));
        return true;
    }
    // Comes before the connection check, so with this choice off the answer is the same online and
    // offline.
    if (!bundles.downloadChoices().onTap) {
        system->designEvent(name + ":downloadsOff:" + id, playCount);
        system->trackEvent(name, "downloadsOff", id, playCount);
        return false;
    }
    if (system->isConnected()) {
        // A refused tap sends no event but has already raised playCount, so the counts in the
        // events can skip numbers.
        if (!mayAskAgain(id)) return true;
        system->designEvent(name + ":download:" + id, playCount);
        system->trackEvent(name, "download", id, playCount);
        // A download that failed in this run is asked for again; any other is asked once.
        if (!bundles.retryDownload(id)) bundles.downloadBundle(id);
        return true;
    }
    system->designEvent(name + ":offline:" + id, playCount);
    system->trackEvent(name, "offline", id, playCount);
    return false;
}
