#pragma once
// How every game of the parks opens and is left, the same for all nine:
// - the park bundle's layout (the layer's first child, its "exit" button wired) and the
//   configuration read from the same file,
// - the screen tracking the game sends (each game's own kind, below),
// - the back key to the park selector,
// - a line in the game history (GameHistory) when the game comes on screen and when it goes,
//   whichever way it is left: exit button, back key, or the app ending,
// - leaving: the exit sound and the change to the park selector.
// One error policy: a game that cannot be built (its bundle missing, a layout or configuration
// error, a check of its own) leaves the child on the park selector with one log line
// "ID not opened: WHY"; nothing propagates to the app.
//
// A game screen declares what it is in one line and opens the prelude first thing in init:
//     static constexpr GameInfo GAME{"keytar", "PARK_MUSIC", "keytar/keytar.xml", true,
//                                    "Keytar", GameInfo::Tracking::Full};
//     bool KeytarScene::init() { ...; prelude.open(this, GAME, [this] { exitCallback(); }); ... }
// and its park registers it once: GamePrelude::registerGame<KeytarScene>().
//
// A plain object held by value by its screen; the nodes it hands out belong to the layer's
// tree and live as long as the screen.

#include <functional>
#include <memory>
#include <string>

#include "Classes/scenes/TrelTransition.h"

class CfgReader;
class UiBuilder;
namespace engine {
class Layer;
class Node;
}  // namespace engine

/// What one game is: its id and where its content lives.
struct GameInfo {
    /// The screen tracking a game sends when it is built.
    enum class Tracking {
        Full,       // designEvent "ScreenFlow:" + name, then "TrackingSceneId" + ":" + name
        PlainName,  // designEvent "ScreenFlow:" + name, then the name alone
        ShowOnly,   // "TrackingSceneId" + ":" + name, no design event
        None,       // nothing
    };

    const char* id;            // the park selector's button id, the history's "game"
    const char* bundle;        // the park bundle: "PARK_MUSIC", "PARK_COLORS", "PARK_PUPPETS"
    const char* layout;        // layout file inside the bundle
    bool configured;           // the layout file holds the game's configuration too
    const char* trackingName;  // "Keytar"; unused with Tracking::None
    Tracking tracking;
};

class GamePrelude {
public:
    GamePrelude();
    ~GamePrelude();
    GamePrelude(const GamePrelude&) = delete;
    GamePrelude& operator=(const GamePrelude&) = delete;

    /// Opens `game` on `layer`: its tracking, the back key to the park selector, the layout
    /// (its "exit" calls `onExit`) added as the layer's first child, the configuration over the
    /// same file (when the game is `configured`), and the history's open and close lines for
    /// the time the layer is on stage.
    /// Layout and configuration errors are raised as they are (openGame reports them).
    void open(engine::Layer* layer, const GameInfo& game, std::function<void()> onExit);

    UiBuilder* getBuilder() const { return builder; }
    /// The configuration; only for a `configured` game.
    const CfgReader& getConfig() const { return *config; }
    /// The layout node `id`; null when the layout has none.
    engine::Node* node(const std::string& id) const;
    /// The park bundle's directory (BundleDirectories::bundleDirectory, no trailing "/").
    const std::string& getBundleDir() const { return bundleDir; }

    /// The way out by the exit button: `beforeLeaving` (if set; a game sends its counters
    /// there), the exit sound "commons/btn_home.wav", the change to the park selector.
    void leave(const std::function<void()>& beforeLeaving = {}) const;

    /// The park selector's opener of T: TrelTransition::changeScene<T> under the error policy.
    template <class T>
    static void openGame() {
        openReporting(
            T::GAME.id, +[] { TrelTransition::changeScene<T>(); });
    }
    /// Makes the park selector's button T::GAME.id open T (ParkSelectorScene::setGameOpener).
    template <class T>
    static void registerGame() {
        registerOpener(T::GAME.id, &openGame<T>);
    }

private:
    static void openReporting(const char* gameId, void (*change)());
    static void registerOpener(const char* gameId, void (*opener)());

    UiBuilder* builder = nullptr;  // child of the layer
    std::unique_ptr<CfgReader> config;
    std::string bundleDir;
};
