/*
 * Runs the carousel of parks and the table of games that their buttons open. setupDragList makes a
 * Park for each catalogue bundle of type "park", populateDragList puts their pictures on the oval
 * track, and the carousel's callbacks then change the title, show or fold away the buttons and
 * remember the resting position. A pressed button reaches openGame, which finds the opener in the
 * table held by System's app state and runs it once the park's bundle is known to be present. The
 * layout has to be built first, since the title, the carousel's holder and the parks' button
 * groups all come from it.
 */
#include "Classes/scenes/ParkSelectorScene.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/DepthModifier.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/EllipticalDragListItem.h"
#include "Classes/ui/Popup.h"
#include "Classes/ui/UiBuilder.h"
#include "Classes/ui/WaveMover.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"

namespace {

// A vector keeps the order of registration, which gameIds passes on; the price is a linear search
// in findGame.
std::vector<std::pair<std::string, ParkSelectorScene::GameOpener>>& gameOpeners() {
    return System::getInstance()->appState.gameOpeners;
}

// Answers an iterator into the live table, or its end for an unknown id. Adding or erasing an
// entry can invalidate it, so use it before changing the table.
auto findGame(const std::string& gameId) {
    return std::find_if(gameOpeners().begin(), gameOpeners().end(),
                        [&gameId](const auto& game) { return game.first == gameId; });
}

// A position in the carousel, not a park's id. It is returned by reference so that onSnap can
// write it and setupDragList can read it back on the next visit.
int& lastPark() { return System::getInstance()->appState.lastPark; }

}  // namespace

std::vector<std::string> ParkSelectorScene::gameIds() {
    std::vector<std::string> ids;
    for (const auto& game : gameOpeners()) ids.push_back(game.first);
    return ids;
}

// Covers removing, replacing and adding. Removing an id that is not in the table does nothing, and
// replacing writes into the existing entry: "drum" registered again before "tuba" stays before it.
void ParkSelectorScene::setGameOpener(const std::string& gameId, GameOpener opener) {
    const auto game = findGame(gameId);
    if (!opener) {
        if (game != gameOpeners().end()) gameOpeners().erase(game);
    } else if (game != gameOpeners().end()) {
        game->second = std::move(opener);
    } else {
        gameOpeners().emplace_back(gameId, std::move(opener));
    }
}

bool ParkSelectorScene::openGame(const std::string& gameId) {
    const auto game = findGame(gameId);
    if (game == gameOpeners().end()) return false;
    const std::string park = parkOfGame(gameId);
    // An empty park id means that no park shows a button for this game; it is tested first so that
    // haveBundle is not asked about an empty id.
    if (park.empty() || !AppBundles::get()->haveBundle(park)) {
        // The game reads everything from its park's bundle: the selector stays, and a child
        // sees the unplugged cloud instead of nothing.
        ENGINE_LOGW("ParkSelector", "%s not opened: its park bundle %s is missing", gameId.c_str(),
                    park.empty() ? "(none)" : park.c_str());
        // Further presses while the popup is up add neither a second popup nor another sound,
        // though each one still writes its warning line.
        if (!Popup::shownBy(this)) {
            Popup::setup(Config::getString("VideoFailMessage"), this, 0)
                ->showPicture("commons/no_internet.png");
            screen::playEffect("commons/popup/offline.wav");
        }
        return false;
    }
    // A copy: the opener may replace the scene and with it reset what holds the table.
    const GameOpener opener = game->second;
    opener();
    return true;
}

// Relies on the layout naming each game button after its game's id. Should two parks show the same
// game, the one earlier in the catalogue's list wins.
std::string ParkSelectorScene::parkOfGame(const std::string& gameId) const {
    for (const auto& park : parks)
        for (const auto& button : park->getGameButtons())
            if (button->getName() == gameId) return park->getParkId();
    return "";
}

bool ParkSelectorScene::init() {
    if (!Layer::init()) return false;
    screen::track("ParkSelector");
    TrelTransition::setupBackButton<HomeScene>(this);

    builder = UiBuilder::create("worlds/parkSelector.xml", "");
    title = static_cast<engine::Label*>(builder->getNodeById("title"));
    builder->addCallback("home", [this](const std::string& id) { homeCallback(id); });
    // The arrows read dragList when they are pressed, so they can be registered here although
    // setupDragList fills it later.
    builder->addCallback("previous", [this](const std::string&) { dragList->gotoPrevItem(); });
    builder->addCallback("next", [this](const std::string&) { dragList->gotoNextItem(); });
    builder->addCallback("openGame", [this](const std::string& id) { openGame(id); });
    addChild(builder);

    setupDragList();
    // The listener keeps a plain pointer to the list; the member dragList is what holds the list
    // alive while this layer takes touches.
    screen::forwardTouchesTo(this, dragList.get());
    screen::playMusic("clips/music.mp3");
    return true;
}

void ParkSelectorScene::setupDragList() {
    dragList = DragList::create();
    // The callbacks go in before the first item does, so that the steps made below while looking
    // for the last park already set the title and the buttons.
    dragList->setSelectionChangedCallback([this] { onSelectedItemChanged(); });
    dragList->setSnapCallback([this] { onSnap(); });
    dragList->setUnSnapCallback([this] { onUnSnap(); });
    dragList->setInfiniteLooping(true);

    MediaBundles& bundles = *AppBundles::get();
    for (const std::string& id : bundles.catalogue().getBundlesByType("park")) {
        Park* park = Park::create(bundles.bundleThumbFile(id), id);
        park->setKnown(knownParks.count(id) != 0);
        // The layout node that carries the bundle's id holds that park's buttons; a park without
        // such a node gets none.
        park->setupGameButtons(builder->getNodeById(id));
        // The RefPtr in parks takes a share in the autoreleased park, which would otherwise be
        // gone after the pool is drained.
        parks.emplace_back(park);
    }
    populateDragList(dragList.get(), builder->getNodeById("dragList"));

    // Bring back the park last used; every step goes through the carousel's callbacks.
    while (!parks.empty()) {
        const Park* current = getCurrentPark();
        // Tested first because the carousel loops endlessly and the walk would otherwise never
        // end. With lastPark at 1 and that park known, the walk stops at index 1; if the park
        // there is not known, it carries on and stays on the last item.
        if (dragList->isLastItem()) break;
        if (current->isKnown() && dragList->getSelectedIndex() == lastPark()) break;
        dragList->gotoNextItem();
    }
    schedule([this](float dt) { dragList->update(dt); }, "dragList");
}

void ParkSelectorScene::populateDragList(DragList* list, engine::Node* holder) {
    if (parks.empty()) return;
    const float width = engine::SceneManager::getInstance().getVisibleSize().width;
    // One depth modifier serves all the items; the wave movers below are made one per item.
    DepthModifier* depth = DepthModifier::create(engine::Vec2(0.0f, 0.0f), width * 0.85f);
    std::vector<engine::Node*> views;
    std::vector<bool> loaded;
    for (const auto& park : parks) {
        views.push_back(park->getView());
        loaded.push_back(park->isPictureLoaded());
    }
    const float itemWidth = screen::firstLoadedWidth(views, loaded) * 0.85f;
    // The track is at least three items long, so one or two parks do not get a cramped oval. With
    // pictures 400 units wide an item takes 340: two parks give a half range of 510, five give
    // 850.
    const auto count = static_cast<float>(std::max<size_t>(parks.size(), 3));
    halfRange = count * itemWidth * 0.5f;

    for (size_t i = 0; i < parks.size(); ++i) {
        Park* park = parks[i].get();
        engine::Node* view = park->getView();
        view->setPosition(1.0f + static_cast<float>(i) * itemWidth, 0.0f);
        // A plain pointer that getCurrentPark casts back to Park. It stays valid because parks
        // owns the objects, so a park must not be dropped from there while its view is on the
        // carousel.
        view->setUserData(park);
        holder->addChild(view);

        auto* item = EllipticalDragListItem::create(view, engine::Vec2(0.0f, 0.0f), halfRange,
                                                    width * 0.425f, 200.0f);
        item->addModifier(depth);
        // lrand48 yields 0 up to 2^31 - 1, which the division turns into a fraction below 1, so
        // each park gets its own speed between 0.5 and 1.5. Together with the last argument, which
        // grows by 1.57 per park, this keeps neighbours from moving in step.
        const double speed = static_cast<double>(lrand48()) / 2147483648.0 + 0.5;
        item->addModifier(WaveMover::create(engine::Vec2(0.0f, 0.0f), 10.0f,
                                            static_cast<float>(speed),
                                            static_cast<float>(static_cast<double>(i) * 1.57)));
        item->setBundleId(park->getParkId());
        list->addItem(item);
    }
}

// Null when the carousel has no selected item, as with an empty catalogue.
Park* ParkSelectorScene::getCurrentPark() {
    DragListItem* item = dragList->getSelectedItem();
    return item ? static_cast<Park*>(item->getView()->getUserData()) : nullptr;
}

void ParkSelectorScene::onSelectedItemChanged() {
    const int index = dragList->getSelectedIndex();
    screen::playSelectionSound(index);
    title->setString(AppBundles::get()->catalogue().bundleTitle(getCurrentPark()->getParkId()));
}

void ParkSelectorScene::onSnap() {
    getCurrentPark()->gameButtonsShow();
    // Stored at rest and not on every change of selection, so parks that merely pass by are not
    // remembered.
    lastPark() = dragList->getSelectedIndex();
}

void ParkSelectorScene::onUnSnap() { getCurrentPark()->gameButtonsHide(); }

void ParkSelectorScene::homeCallback(const std::string&) {
    screen::playEffect("commons/btn_home.wav");
    TrelTransition::changeScene<HomeScene>();
}
