#pragma once
// Puppet tic-tac-toe for two children on one device. The left puppet plays token 1 and always
// opens, the right puppet token 2. A touched empty square gets a chip in the current player's
// design with a spin and sparkles; the turn passes and the puppets swap places. A completed
// line is crossed out, the winning chips spin, the others fly off, the board flashes in the
// winner's colour and the celebration character cheers; three seconds later a new game starts.
// A draw has its own short ending: both puppets come home and bow, chips of both designs rain
// down with a cheerful chime, then the board fades and a new game starts. The waiting puppet
// steps aside by a share of the visible height, so both puppets stay in view on every screen
// shape. A touched puppet tilts and springs back; a new touch starts the tilt again rather than
// adding to it, so it stays in view too. There is no score and nothing is kept between visits.
//
// Layout "tictactoe/tictactoe.xml" of the bundle "PARK_PUPPETS": callbacks "exit", "makeMove"
// (the nine squares "square" + i + j) and "touchPuppet"; the nodes "puppetLeft",
// "puppetRight", "winningLine" (beside the squares, in their parent), "leftBoard",
// "rightBoard", "trelRef", "leftIndicator", "leftIndicatorOff", "rightIndicator",
// "rightIndicatorOff", "leftOn0", "leftOn1", "leftOff0", "leftOff1", "rightOn0", "rightOn1",
// "rightOff0", "rightOff1".

#include <array>
#include <string>
#include <vector>

#include "Classes/games/GamePrelude.h"
#include "Classes/games/puppets/CelebrationCharacter.h"
#include "Classes/games/puppets/TicTacToe.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {
class Sprite;
}
class UiBuilder;

class TicTacToeScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "TicTacToeScene";
    static constexpr GameInfo GAME{
        "tictactoe", "PARK_PUPPETS",          "tictactoe/tictactoe.xml", false,
        "",          GameInfo::Tracking::None};
    /// Seconds a dropped chip spins; touches on squares are ignored meanwhile.
    static constexpr float MOVE_SECONDS = 1.f;
    /// Seconds from a win / a draw to the next game.
    static constexpr float WIN_SECONDS = 3.f;
    static constexpr float DRAW_SECONDS = 2.5f;
    /// Degrees (clockwise) a touched puppet tilts before it springs back upright.
    static constexpr float TILT_ANGLE = 25.f;

    /// One chip on the board. Both sprites are children of the square of cell (i, j).
    struct VisualToken {
        engine::Sprite* sprite = nullptr;     // the lit look
        engine::Sprite* offSprite = nullptr;  // the dimmed look
        TicTacToe::Token token = TicTacToe::NoToken;
        int i = 0;
        int j = 0;
        bool winning = false;  // lies on the winning line
    };

    TicTacToeScene() = default;
    bool init() override;

    const TicTacToe& getGame() const { return game; }
    bool isBusy() const { return busy; }
    const std::vector<VisualToken>& getVisualTokens() const { return visualTokens; }
    int getLeftDesign() const { return leftDesign; }
    int getRightDesign() const { return rightDesign; }
    UiBuilder* getBuilder() const { return builder; }
    engine::Sprite* getWinningLine() const { return winningLine; }
    const CelebrationCharacter& getCelebration() const { return celebration; }

private:
    void setupParticles();
    void newGame();
    void clearBoard();
    void updateVisuals(TicTacToe::Token moved);
    void makeMoveCallback(const std::string& squareId);
    void moveEnded(int i, int j);
    void startMovementParticles(int i, int j);
    void stopMovementParticles(int i, int j);
    void checkForGameEnd();
    void setupWinningLine(engine::Sprite* sprite, float angle, float widthFactor);
    void drawWinningLine(TicTacToe::Token winner);
    void endGameAndEffects(TicTacToe::Token winner);
    void bowPuppets();
    void showerChips();
    void celebrate(int k, engine::Sprite* sprite);
    void startParticles(int k, engine::Sprite* sprite);
    void stopParticles(int k);
    void removeVisualToken(engine::Sprite* sprite);
    void touchPuppet(const std::string& id);

    engine::Node* node(const std::string& id) const;
    engine::Node* square(int i, int j) const;

    GamePrelude prelude;
    UiBuilder* builder = nullptr;  // the prelude's, child of the layer
    std::string basePath;
    TicTacToe game;
    engine::Vec2 leftPuppetHome;
    engine::Vec2 rightPuppetHome;
    std::vector<VisualToken> visualTokens;  // in placement order
    bool busy = false;
    std::array<engine::RefPtr<ExplosionParticles>, 3> celebrationParticles;  // in a square when used
    std::array<engine::RefPtr<ExplosionParticles>, 9> movementParticles;     // 3·i + j, in square ij
    engine::Sprite* winningLine = nullptr;  // layout nodes, observers
    engine::Node* leftBoard = nullptr;
    engine::Node* rightBoard = nullptr;
    int leftDesign = 0;  // 0–3, never equal
    int rightDesign = 1;
    CelebrationCharacter celebration;
};
