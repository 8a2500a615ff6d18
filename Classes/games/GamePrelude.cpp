/*
 * Gives game screens a common way in and out. An opener set by registerOpener() leads to
 * openReporting(), which runs the scene change and turns a standard exception or a thrown string
 * into a log line. The screen being built calls open(), which must come before node() or
 * getConfig(), because builder and config are null until then.
 */
#include "Classes/games/GamePrelude.h"

#include <stdexcept>

#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/BundleDirectories.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/Config.h"
#include "Classes/system/GameHistory.h"
#include "Classes/system/System.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

namespace {

/// The game's time on stage, as the history records it: a node without content in the game's
/// layer, entering with it and leaving with it (also when the app ends and the scene graph
/// goes).
class GameVisit : public engine::Node {
public:
    using Node::init;
    bool init(std::string id) {
        gameId = std::move(id);
        return Node::init();
    }
    void onEnter() override {
        Node::onEnter();
        System::getInstance()->appState.gameHistory.opened(gameId);
    }
    void onExit() override {
        System::getInstance()->appState.gameHistory.closed(gameId);
        Node::onExit();
    }

private:
    // The constructor is private, so engine::create can build the node only through this
    // friendship.
    friend struct engine::Factory;
    GameVisit() = default;
    std::string gameId;
};

// PlainName and ShowOnly join trackingName to a std::string, so it must not be null there; None
// never reads it.
void track(const GameInfo& game) {
    System* system = System::getInstance();
    switch (game.tracking) {
        case GameInfo::Tracking::Full:
            screen::track(game.trackingName);
            break;
        case GameInfo::Tracking::PlainName:
            system->designEvent(std::string("ScreenFlow:") + game.trackingName, 0);
            system->trackShowScreen(game.trackingName);
            break;
        case GameInfo::Tracking::ShowOnly:
            system->trackShowScreen(Config::getString("TrackingSceneId") + ":" + game.trackingName);
            break;
        case GameInfo::Tracking::None:
            break;
    }
}

}  // namespace

// Defined here, where CfgReader is complete: the header only forward-declares it, and destroying
// the unique_ptr needs the full type.
GamePrelude::GamePrelude() = default;
GamePrelude::~GamePrelude() = default;

void GamePrelude::open(engine::Layer* layer, const GameInfo& game, std::function<void()> onExit) {
    // Sent before anything is built, so a layout or configuration that then throws has already
    // been tracked.
    track(game);
    TrelTransition::setupBackButton<ParkSelectorScene>(layer);
    builder = UiBuilder::create(game.layout, game.bundle);
    builder->addCallback("exit", [onExit = std::move(onExit)](const std::string&) { onExit(); });
    layer->addChild(builder);
    if (game.configured) config = std::make_unique<CfgReader>(game.layout, game.bundle);
    // The layout came from the bundle, so it is there.
    bundleDir =
        System::getInstance()->bundleDirectories()->bundleDirectory(game.bundle).value_or("");
    // Added last: if the builder or the configuration throws, no visit node exists and the history
    // gets no opening for that game.
    layer->addChild(engine::create<GameVisit>(std::string(game.id)));
}

engine::Node* GamePrelude::node(const std::string& id) const {
    return builder->getNodeById(id);
}

void GamePrelude::leave(const std::function<void()>& beforeLeaving) const {
    // An empty std::function throws when called, hence the test for the default argument.
    if (beforeLeaving) beforeLeaving();
    screen::playEffect("commons/btn_home.wav");
    TrelTransition::changeScene<ParkSelectorScene>();
}

void GamePrelude::openReporting(const char* gameId, void (*change)()) {
    try {
        change();
    } catch (const std::exception& e) {
        ENGINE_LOGE("games", "%s not opened: %s", gameId, e.what());
    } catch (const std::string& e) {  // an unknown layout element
        ENGINE_LOGE("games", "%s not opened: %s", gameId, e.c_str());
    }
}

void GamePrelude::registerOpener(const char* gameId, void (*opener)()) {
    ParkSelectorScene::setGameOpener(gameId, opener);
}
