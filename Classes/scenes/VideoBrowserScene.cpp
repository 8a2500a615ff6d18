#include "Classes/scenes/VideoBrowserScene.h"

#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/Popup.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"

namespace {
constexpr const char* THUMBS_BUNDLE = "thumbs";
}

VideoBrowserScene::~VideoBrowserScene() {
    System* system = System::getInstance();
    if (system->mediaBundles && system->mediaBundles->listener == this)
        system->mediaBundles->listener = nullptr;
}

bool VideoBrowserScene::init() {
    if (!Layer::init()) return false;
    screen::track(settings.trackingName);
    TrelTransition::setupBackButton<HomeScene>(this);

    auto* builder = UiBuilder::create(settings.layout, "");
    title = static_cast<engine::Label*>(builder->getNodeById("title"));
    if (settings.hasSubtitle) subtitle = static_cast<engine::Label*>(builder->getNodeById("subtitle"));
    builder->addCallback("home", [this](const std::string& id) { homeCallback(id); });
    builder->addCallback("previous", [this](const std::string& id) { prevCallback(id); });
    builder->addCallback("next", [this](const std::string& id) { nextCallback(id); });
    builder->addCallback("play", [this](const std::string& id) { playCallback(id); });
    addChild(builder);

    videoListHelper.init(settings.bundleType, settings.defaultThumb);
    dragList = DragList::create();
    dragList->setSnapCallback([this] { onSnap(); });
    dragList->setInfiniteLooping(true);
    videoListHelper.populateDragList(dragList.get(), builder->getNodeById("dragList"));
    scheduleUpdate();

    screen::forwardTouchesTo(this, dragList.get());
    screen::playMusic(settings.music);
    System::getInstance()->mediaBundles->listener = this;
    return true;
}

void VideoBrowserScene::update(float dt) { dragList->update(dt); }

void VideoBrowserScene::downloadProgress(const std::string& id, const std::string&, float progress) {
    // The screen shows no progress; the debug line lets a grown-up (and the tests) follow it.
    ENGINE_LOGD("VideoBrowserScene", "download of %s: %d%%", id.c_str(),
                static_cast<int>(progress * 100.0f));
}

void VideoBrowserScene::bundleUnpacked(const std::string& id, const std::string&) {
    if (id == THUMBS_BUNDLE) VideoListHelper::updateThumbs(dragList.get(), settings.defaultThumb);
}

void VideoBrowserScene::prevCallback(const std::string&) { dragList->gotoPrevItem(); }

void VideoBrowserScene::nextCallback(const std::string&) { dragList->gotoNextItem(); }

void VideoBrowserScene::onSnap() {
    DragListItem* item = dragList->getSelectedItem();
    const int index = dragList->getItemIndex(item);
    screen::playSelectionSound(index);
    const auto* entry = static_cast<const VideoListHelper::VideoDataT*>(item->getView()->getUserData());
    MediaBundles& bundles = *System::getInstance()->mediaBundles;
    title->setString(bundles.bundleTitle(entry->bundleId));
    if (subtitle) subtitle->setString(bundles.bundleSubtitle(entry->bundleId));
}

void VideoBrowserScene::playCallback(const std::string&) {
    if (!dragList->isSnapped() || System::getInstance()->isPlayingVideo()) return;
    const auto* entry = static_cast<const VideoListHelper::VideoDataT*>(
        dragList->getSelectedItem()->getView()->getUserData());
    if (!videoListHelper.playMediaFromVideoData(entry, settings.eventPrefix))
        Popup::setup(Config::getString("VideoFailMessage"), this, 0);
}

void VideoBrowserScene::homeCallback(const std::string&) {
    if (System::getInstance()->isPlayingVideo()) return;
    screen::playEffect("commons/btn_home.wav");
    TrelTransition::changeScene<HomeScene>();
}
