#pragma once
// The parks as a carousel of large pictures on an oval track. The park in front shows its
// game buttons; pressing one opens that game. The selector reopens on the park last brought
// to rest in front.

#include <set>
#include <string>
#include <vector>

#include "Classes/scenes/Park.h"
#include "Classes/system/AppState.h"
#include "Classes/ui/DragList.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {
class Label;
}
class UiBuilder;

class ParkSelectorScene : public engine::Layer {
public:
    /// Opens one game screen (TrelTransition::changeScene for its type).
    using GameOpener = AppState::GameOpener;

    static constexpr const char* SCENE_ID = "ParkSelectorScene";

    bool init() override;

    /// The ids of the registered games, in the order of registration (GameApp::registerGames:
    /// "painting", "freedrawing", "keytar", "drum", "xylofon", "tuba", "accordion", "whack",
    /// "tictactoe").
    static std::vector<std::string> gameIds();
    /// Makes `gameId` open its screen through `opener` (a game registered again keeps its
    /// place); an empty opener makes the id lead nowhere again. The parks' games register
    /// through GamePrelude::registerGame (kept in System's AppState, so AppState::reset
    /// forgets them).
    static void setGameOpener(const std::string& gameId, GameOpener opener);
    /// Opens the game named `gameId`; false when the id is unknown, its game has no screen, or
    /// no park shows its button or that park's bundle is not on the device (a warning line
    /// and the offline popup with its picture then).
    bool openGame(const std::string& gameId);

    /// The park of the carousel's selected item.
    Park* getCurrentPark();
    DragList* getDragList() const { return dragList.get(); }
    const std::vector<engine::RefPtr<Park>>& getParks() const { return parks; }
    /// Half length of the oval track shared by every park's item.
    float getHalfRange() const { return halfRange; }

private:
    /// The id of the park whose buttons hold `gameId`, or "" when no park shows it.
    std::string parkOfGame(const std::string& gameId) const;
    void setupDragList();
    void populateDragList(DragList* list, engine::Node* holder);
    void onSelectedItemChanged();
    void onSnap();
    void onUnSnap();
    void homeCallback(const std::string&);

    UiBuilder* builder = nullptr;     // child of the layer
    engine::Label* title = nullptr;  // layout node "title"
    engine::RefPtr<DragList> dragList;
    std::vector<engine::RefPtr<Park>> parks;
    const std::set<std::string> knownParks{"PARK_MUSIC", "PARK_COLORS", "PARK_PUPPETS"};
    float halfRange = 0.0f;
};
