/*
 * Runs a screen where the child swipes through a looping list of cards and plays the one that has
 * settled. The set-up builds the layout, fills the list and then registers the scene with the
 * bundle catalogue. From then on a snap rewrites the title, a tap on play hands the selected
 * card's entry to the list helper, and every frame moves the list and redraws the download marks.
 * Catalogue notices feed the marks' progress and reload thumbnails. The marks run parallel to the
 * list's items, so both must keep the same order.
 */
#include "Classes/scenes/VideoBrowserScene.h"

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/DownloadMark.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/DragListItem.h"
#include "Classes/ui/Popup.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"

namespace {
constexpr const char* THUMBS_BUNDLE = "thumbs";
constexpr const char* NO_INTERNET = "commons/no_internet.png";
constexpr const char* OFFLINE_SOUND = "commons/popup/offline.wav";
constexpr float EMPTY_PICTURE_SCALE = 1.4f;
}  // namespace

VideoBrowserScene::~VideoBrowserScene() {
    // The catalogue holds a pointer to this scene and would call into a destroyed object if it
    // stayed registered. The catalogue itself may already be gone, hence the null check.
    if (MediaBundles* bundles = AppBundles::get()) bundles->removeListener(this);
}

bool VideoBrowserScene::init() {
    if (!Layer::init()) return false;
    screen::track(settings.trackingName);
    TrelTransition::setupBackButton<HomeScene>(this);

    auto* builder = UiBuilder::create(settings.layout, "");
    title = static_cast<engine::Label*>(builder->getNodeById("title"));
    if (settings.hasSubtitle) subtitle = static_cast<engine::Label*>(builder->getNodeById("subtitle"));
    // Both heights are read before the list exists, because onSnap moves the title between them. A
    // layout without a plate leaves them equal, so the title then never shifts.
    titleY = title->getPositionY();
    plateY = titleY;
    if (const engine::Node* plate = builder->getNodeById("plate")) plateY = plate->getPositionY();
    builder->addCallback("home", [this](const std::string& id) { homeCallback(id); });
    builder->addCallback("previous", [this](const std::string& id) { prevCallback(id); });
    builder->addCallback("next", [this](const std::string& id) { nextCallback(id); });
    builder->addCallback("play", [this](const std::string& id) { playCallback(id); });
    addChild(builder);

    videoListHelper.init(settings.bundleType, settings.defaultThumb);
    dragList = DragList::create();
    dragList->setSnapCallback([this] { onSnap(); });
    dragList->setInfiniteLooping(true);
    engine::Node* container = builder->getNodeById("dragList");
    videoListHelper.populateDragList(dragList.get(), container);
    // One mark per item, in list order: refreshMarks pairs marks[i] with items[i] by index alone.
    for (const auto& item : dragList->getItems())
        marks.push_back(DownloadMark::attachTo(item->getView()));
    refreshMarks();
    // With one card or none there is nothing to go to: no arrows.
    if (dragList->getItems().size() <= 1)
        for (const char* arrow : {"previous", "next"})
            if (engine::Node* button = builder->getNodeById(arrow)) button->setVisible(false);
    if (videoListHelper.getVideos().empty()) {
        // Nothing to show yet (no manifest has arrived): a picture instead of an empty stage.
        emptyPicture = engine::Sprite::create(NO_INTERNET);
        emptyPicture->setScale(EMPTY_PICTURE_SCALE);
        container->addChild(emptyPicture);
    }
    scheduleUpdate();

    // The scene drives the list itself: touches are passed on here, and update must call the
    // list's own update each frame.
    screen::forwardTouchesTo(this, dragList.get());
    screen::playMusic(settings.music);
    // Registered only now that the list exists, since bundleUnpacked uses it without a check.
    AppBundles::get()->setListener(this);
    return true;
}

void VideoBrowserScene::update(float dt) {
    dragList->update(dt);
    refreshMarks();
}

// Derives each mark afresh from the catalogue, so no mark state has to be kept in step with
// downloads. The order of the tests decides when several flags are set: a bundle both requested
// and failed shows as failed, and an unpacked one shows as on the device whatever else is set.
void VideoBrowserScene::refreshMarks() {
    const Catalogue& bundles = AppBundles::get()->catalogue();
    const auto& items = dragList->getItems();
    for (size_t i = 0; i < marks.size() && i < items.size(); ++i) {
        const std::string& id = items[i]->getBundleId();
        const BundleInfo* info = bundles.find(id);
        DownloadMark* mark = marks[i];
        if (info == nullptr) {
            mark->showNothing();
        } else if (info->unpacked) {
            mark->showOnDevice();
        } else if (info->downloadFailed) {
            mark->showFailed();
        } else if (info->downloadRequested) {
            const auto notice = progressOf.find(id);
            // A requested download that has sent no notice yet shows an empty ring, 0.0.
            mark->showProgress(notice == progressOf.end() ? 0.0f : notice->second);
        } else {
            mark->showNothing();
        }
    }
}

void VideoBrowserScene::downloadProgress(const std::string& id, const std::string&, float progress) {
    // The thumbnail's ring shows it; the debug line lets a grown-up (and the tests) follow it.
    progressOf[id] = progress;
    ENGINE_LOGD("VideoBrowserScene", "download of %s: %d%%", id.c_str(),
                static_cast<int>(progress * 100.0f));
}

void VideoBrowserScene::bundleUnpacked(const std::string& id, const std::string&) {
    // The thumbnails' bundle, or the bundle that holds a card's thumbnail (its own, say).
    const Catalogue& bundles = AppBundles::get()->catalogue();
    // Other bundles, such as a clip without any card's thumbnail, leave the pictures alone and
    // save the reload.
    bool holdsOne = id == THUMBS_BUNDLE;
    for (const auto& item : dragList->getItems())
        holdsOne = holdsOne || bundles.getBundleAttribute(item->getBundleId(), "thumbBundle") == id;
    if (holdsOne) VideoListHelper::updateThumbs(dragList.get(), settings.defaultThumb);
}

void VideoBrowserScene::prevCallback(const std::string&) { dragList->gotoPrevItem(); }

void VideoBrowserScene::nextCallback(const std::string&) { dragList->gotoNextItem(); }

void VideoBrowserScene::onSnap() {
    DragListItem* item = dragList->getSelectedItem();
    const int index = dragList->getItemIndex(item);
    screen::playSelectionSound(index);
    // The view's user data is untyped, so this cast and the one in playCallback rely on every card
    // carrying a VideoDataT.
    const auto* entry = static_cast<const VideoListHelper::VideoDataT*>(item->getView()->getUserData());
    const Catalogue& bundles = AppBundles::get()->catalogue();
    title->setString(bundles.bundleTitle(entry->bundleId));
    // Layouts without a subtitle stop here, and their title keeps its laid-out height.
    if (!subtitle) return;
    const std::string text = bundles.bundleSubtitle(entry->bundleId);
    subtitle->setString(text);
    // Without a subtitle the title sits in the middle of its plate.
    title->setPositionY(text.empty() ? plateY : titleY);
}

// The checks run in a fixed order: the empty list comes first because the selected item is
// dereferenced further down. A tap while the list is still moving or a video is playing does
// nothing, and an open popup blocks a second one.
void VideoBrowserScene::playCallback(const std::string&) {
    if (dragList->getItems().empty()) {
        screen::playEffect(OFFLINE_SOUND);  // an empty list answers the tap, kindly
        return;
    }
    if (!dragList->isSnapped() || System::getInstance()->isPlayingVideo()) return;
    const auto* entry = static_cast<const VideoListHelper::VideoDataT*>(
        dragList->getSelectedItem()->getView()->getUserData());
    if (Popup::shownBy(this)) return;
    // False means nothing could be played; the sound comes first, then one of two popups tells
    // why.
    if (!videoListHelper.playMediaFromVideoData(entry, settings.eventPrefix)) {
        screen::playEffect(OFFLINE_SOUND);
        // The parents turned a tap's downloads off: say so to the grown-up nearby.
        if (!AppBundles::get()->downloadChoices().onTap) {
            Popup::setup(Config::getString("DownloadsOffMessage"), this, 0);
            return;
        }
        // A child who cannot read yet sees the unplugged cloud and hears it.
        Popup::setup(Config::getString("VideoFailMessage"), this, 0)->showPicture(NO_INTERNET);
    }
}

void VideoBrowserScene::homeCallback(const std::string&) {
    // Ignored during a video. Repeated taps do no harm, as changeScene drops requests while a
    // change is pending.
    if (System::getInstance()->isPlayingVideo()) return;
    screen::playEffect("commons/btn_home.wav");
    TrelTransition::changeScene<HomeScene>();
}
