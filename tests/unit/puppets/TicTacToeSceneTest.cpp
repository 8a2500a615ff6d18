/*
 * Plays tic-tac-toe through the real screen, by pressing its squares and stepping frames, and
 * checks what the player would see and hear. The fixture opens a fresh scene for each test, and
 * play() turns a list of cells into moves, left player first, waiting out each drop. Tests then
 * step a counted number of frames into the win or draw ending and read the scene's chips, layout
 * nodes and audio log. Time is counted at 60 frames a second, so the frame counts depend on the
 * lengths of the drop, the puppets' steps and the endings. A parameterised suite repeats the
 * winning stroke's check for the eight lines and both players.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/games/puppets/TicTacToeScene.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/ui/UiBuilder.h"
#include "PuppetParkFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextureCache.h"

namespace {

using Cell = std::pair<int, int>;
// The extra frame lets the landing be handled, so after the last move of a game its ending has
// already begun.
constexpr int MOVE_FRAMES = 61;  // a chip's 1.0 s drop, and one frame more

class TicTacToeSceneTest : public PuppetParkFixture {
protected:
    // The bundle has to be in place before the screen opens, so the base class goes first. If no
    // scene comes up, the fatal assertion keeps the test body from running on a null pointer.
    void SetUp() override {
        PuppetParkFixture::SetUp();
        scene = open<TicTacToeScene>();
        ASSERT_NE(scene, nullptr);
    }

    static std::string squareId(Cell cell) {
        return "square" + std::to_string(cell.first) + std::to_string(cell.second);
    }
    void touch(Cell cell) { press(scene, "makeMove", squareId(cell)); }
    /// Touches each cell in turn and lets every chip finish its drop.
    void play(const std::vector<Cell>& cells) {
        // The scene ignores a touch while a chip is dropping, so without the wait the following
        // moves would be lost and the game would take another course.
        for (const Cell& cell : cells) {
            touch(cell);
            frames(MOVE_FRAMES);
        }
    }
    engine::Node* node(const std::string& id) const { return scene->getBuilder()->getNodeById(id); }
    /// The chips of `design` falling over the screen (sprites of the layer itself).
    int showerChips(int design) const {
        // The board's chips share their design's picture with the falling ones, so the picture
        // alone does not tell them apart; looking at the layer's direct children does.
        const engine::Texture2D* texture = engine::TextureCache::getInstance().getTextureForKey(
            bundleDir() + "/tictactoe/chip_0" + std::to_string(design) + ".png");
        int count = 0;
        for (engine::Node* child : scene->getChildren())
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child);
                sprite && sprite->getTexture() == texture)
                ++count;
        return count;
    }
    const TicTacToeScene::VisualToken& chipAt(Cell cell) const {
        for (const auto& chip : scene->getVisualTokens())
            if (chip.i == cell.first && chip.j == cell.second) return chip;
        // Needs at least one chip in the scene. A missing cell is recorded as a failure, and the
        // first chip is returned so that the caller still has a valid reference.
        ADD_FAILURE() << "no chip at " << squareId(cell);
        return scene->getVisualTokens().front();
    }

    TicTacToeScene* scene = nullptr;
};

// Left: (1,0) (2,0) (0,1) (0,2), then (0,0) completes line 1 and line 4 at once.
const std::vector<Cell> DOUBLE_LINE{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1},
                                    {2, 2}, {0, 2}, {1, 2}, {0, 0}};
// Fills the board without a line: the left player ends on (0,0) (2,0) (0,1) (2,1) (1,2), the right
// one on (1,0) (1,1) (0,2) (2,2).
const std::vector<Cell> DRAW{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 1},
                             {0, 2}, {2, 1}, {2, 2}, {1, 2}};
// The right player completes line 2 with its third chip.
const std::vector<Cell> RIGHT_WINS{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {2, 1}};

}  // namespace

TEST_F(TicTacToeSceneTest, OpensWithTheLeftPlayerToMoveAndNoTrackingEvent) {
    EXPECT_EQ(runningScene()->getName(), "TicTacToeScene");
    EXPECT_EQ(scene->getGame().getNextToken(), TicTacToe::Token1);
    EXPECT_FALSE(scene->isBusy());
    EXPECT_TRUE(node("leftIndicator")->isVisible());
    EXPECT_FALSE(node("leftIndicatorOff")->isVisible());
    EXPECT_FALSE(node("rightIndicator")->isVisible());
    EXPECT_TRUE(node("rightOff0")->isVisible());
    EXPECT_FALSE(scene->getWinningLine()->isVisible());
    EXPECT_FALSE(scene->getCelebration().getTrelRef()->isVisible());
    EXPECT_EQ(scene->getCelebration().getCelebrationFrames().size(), 12u);
    EXPECT_EQ(platform().logStartingWith("design"), std::vector<std::string>{}) << "no tracking";
    EXPECT_EQ(platform().logStartingWith("screen"), std::vector<std::string>{}) << "no tracking";
}

TEST_F(TicTacToeSceneTest, TouchesDuringTheDropAreIgnoredEvenOnAnotherSquare) {
    touch({0, 0});
    EXPECT_TRUE(scene->isBusy());
    frames(30);
    touch({1, 1});
    EXPECT_EQ(scene->getVisualTokens().size(), 1u);
    EXPECT_EQ(scene->getGame().getBoard().get(1, 1), TicTacToe::NoToken);
    // 30 + 31 frames make up MOVE_FRAMES, so the first chip has just landed. The touch half-way
    // was dropped, not kept for later, or the scene would be busy with a second chip now.
    frames(31);
    EXPECT_FALSE(scene->isBusy());
    touch({0, 0});  // occupied: ignored without a turn change
    EXPECT_FALSE(scene->isBusy());
    touch({1, 1});
    ASSERT_EQ(scene->getVisualTokens().size(), 2u);
    // Had the touch on the occupied square passed the turn, this chip would be the left player's.
    EXPECT_EQ(scene->getVisualTokens()[1].token, TicTacToe::Token2);
}

TEST_F(TicTacToeSceneTest, TheTurnPassesWithIndicatorsAndPuppets) {
    frames(20);  // the right puppet has stepped aside for the opening player
    const engine::Vec2 leftHome = node("puppetLeft")->getPosition();
    const engine::Vec2 rightAside = node("puppetRight")->getPosition();
    play({{1, 1}});
    frames(20);  // the puppets' 0.25 s steps
    EXPECT_TRUE(node("leftIndicatorOff")->isVisible());
    EXPECT_FALSE(node("leftOn0")->isVisible());
    EXPECT_TRUE(node("rightIndicator")->isVisible());
    EXPECT_TRUE(node("rightOn1")->isVisible());
    // The step aside: 200 units of a screen 1536 high, on the visible height of 768.
    EXPECT_NEAR(node("puppetLeft")->getPositionX(), leftHome.x + 100.f, 0.5f);
    EXPECT_NEAR(node("puppetLeft")->getPositionY(), leftHome.y - 100.f, 0.5f);
    // This position was taken while the right puppet stood aside, so the change seen here is its
    // way home. It has the same signs as the left puppet's step aside, because the right one steps
    // aside the opposite way, by -100 and +100.
    EXPECT_NEAR(node("puppetRight")->getPositionX(), rightAside.x + 100.f, 0.5f) << "back home";
    EXPECT_NEAR(node("puppetRight")->getPositionY(), rightAside.y - 100.f, 0.5f);
    // The waiting player's chip is dimmed.
    const auto& chip = chipAt({1, 1});
    EXPECT_FALSE(chip.sprite->isVisible());
    EXPECT_TRUE(chip.offSprite->isVisible());
}

TEST_F(TicTacToeSceneTest, DesignsAreNeverEqual) {
    std::set<int> left, right;
    for (long seed = 1; seed <= 60; ++seed) {
        // Each opening gets its own seed, named in the message, so that a failing pair of designs
        // can be looked at again.
        srand48(seed);
        // Opening drops the scene before it, including the one SetUp made, so `scene` must not be
        // used in this test, nor `made` after its round.
        TicTacToeScene* made = open<TicTacToeScene>();
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made->getLeftDesign(), made->getRightDesign()) << "seed " << seed;
        left.insert(made->getLeftDesign());
        right.insert(made->getRightDesign());
    }
    // Equal sets show two things: each of the four designs turns up on this side, and no number
    // outside 0 to 3 does.
    EXPECT_EQ(left, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(right, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(TicTacToeSceneTest, MoveCompletingTwoLinesDrawsTheLowerLineAndCelebratesItsChips) {
    play(DOUBLE_LINE);
    engine::Sprite* line = scene->getWinningLine();
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->getOpacity(), 255);
    EXPECT_FLOAT_EQ(line->getRotation(), 0.f) << "line 1 is horizontal";
    EXPECT_FLOAT_EQ(line->getScaleX(), 1.f);
    const engine::Vec2 middle = node("square10")->getPosition();
    EXPECT_NEAR(line->getPositionX(), middle.x, 0.01f);
    EXPECT_NEAR(line->getPositionY(), middle.y, 0.01f);

    std::set<Cell> winning;
    for (const auto& chip : scene->getVisualTokens())
        if (chip.winning) winning.insert({chip.i, chip.j});
    EXPECT_EQ(winning, (std::set<Cell>{{0, 0}, {1, 0}, {2, 0}}));

    const float before = chipAt({1, 0}).sprite->getRotation();
    frames(30);
    EXPECT_TRUE(scene->isBusy());
    EXPECT_NE(chipAt({1, 0}).sprite->getRotation(), before) << "winning chips spin";
    const engine::Vec2 home = chipAt({1, 0}).sprite->getPosition();
    frames(20);  // the throw eases in: most of its 2000 units come late in its second
    // Two chips of the winner and one of the loser: what sends a chip flying is lying off the
    // drawn line, not whose it is.
    for (const Cell& flying : {Cell{0, 1}, Cell{0, 2}, Cell{1, 1}}) {
        const engine::Vec2 at = chipAt(flying).sprite->getPosition();
        EXPECT_GT(std::hypot(at.x - home.x, at.y - home.y), 100.f)
            << squareId(flying) << " flies off";
    }
    EXPECT_TRUE(node("leftBoard")->isVisible());
    EXPECT_FALSE(node("rightBoard")->isVisible());
    EXPECT_TRUE(scene->getCelebration().getTrelRef()->isVisible());

    touch({2, 2});  // no more moves until the next game
    EXPECT_EQ(scene->getVisualTokens().size(), DOUBLE_LINE.size());
    // 30 + 20 + 140 = 190 frames, ten more than the 180 of 3.0 s, so the clearing of the board is
    // surely over.
    frames(140);  // 3.0 s after the win in all
    EXPECT_TRUE(scene->getVisualTokens().empty());
    EXPECT_FALSE(scene->isBusy());
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(scene->getCelebration().getTrelRef()->isVisible());
}

TEST_F(TicTacToeSceneTest, CelebrationCheersAfterItsDelay) {
    play(DOUBLE_LINE);
    // Cleared after the winning chip has landed, so a cheer played at once with the win would not
    // count. It has to start within the 45 frames (0.75 s) that follow.
    audio().clearCallLog();
    frames(45);
    EXPECT_TRUE(playedEffect("/commons/claroquesi.mp3"));
}

TEST_F(TicTacToeSceneTest, ADrawEndsWithBowsAChipShowerAndAChimeThenTheBoardFades) {
    frames(20);
    const engine::Vec2 leftHome = node("puppetLeft")->getPosition();
    const engine::Vec2 rightAside = node("puppetRight")->getPosition();  // it waits at the start
    play(DRAW);  // the right player waits aside when the last chip lands
    ASSERT_EQ(scene->getVisualTokens().size(), 9u);
    EXPECT_TRUE(playedEffect("/tictactoe/draw.wav"));
    EXPECT_TRUE(scene->isBusy());
    // Where each chip lies as the ending starts, in the order of the scene's list, to be compared
    // by index further down.
    std::vector<std::pair<engine::Vec2, float>> placed;
    for (const auto& chip : scene->getVisualTokens())
        placed.emplace_back(chip.sprite->getPosition(), chip.sprite->getRotation());

    // 15 frames are the 0.25 s step home, which the right puppet has to make first; the other 18
    // belong to the bow.
    frames(15 + 18);  // both puppets are home and half-way down their first bow
    // Positive angles turn clockwise, so the left puppet leans to the right and the right puppet,
    // with a negative angle, to the left.
    EXPECT_GT(node("puppetLeft")->getRotation(), 5.f) << "leans towards the board";
    EXPECT_LT(node("puppetRight")->getRotation(), -5.f) << "leans towards the board";
    EXPECT_NEAR(node("puppetLeft")->getPositionY(), leftHome.y, 20.f);
    // Home lies 100 units below the place aside, so a drop of more than 60 proves the return and
    // leaves 40 for what the bow does to the height.
    EXPECT_LT(node("puppetRight")->getPositionY(), rightAside.y - 60.f)
        << "the right puppet came home";
    EXPECT_GT(showerChips(scene->getLeftDesign()), 0);
    EXPECT_GT(showerChips(scene->getRightDesign()), 0);

    frames(45);  // 1.3 s into the ending: the board still shows the game, untouched
    for (size_t k = 0; k < placed.size(); ++k) {
        const auto& onBoard = scene->getVisualTokens()[k];
        EXPECT_FALSE(onBoard.winning);
        EXPECT_EQ(onBoard.sprite->getPosition(), placed[k].first) << "nothing flies";
        EXPECT_FLOAT_EQ(onBoard.sprite->getRotation(), placed[k].second) << "nothing spins";
        EXPECT_EQ(onBoard.sprite->getOpacity(), 255);
    }
    EXPECT_FALSE(scene->getWinningLine()->isVisible());
    EXPECT_FALSE(node("leftBoard")->isVisible());
    EXPECT_FALSE(node("rightBoard")->isVisible());
    // Now 33 + 45 + 30 = 108 frames, or 1.8 s, into the ending.
    frames(30);  // then every chip fades
    for (const auto& onBoard : scene->getVisualTokens())
        EXPECT_LT(onBoard.sprite->getOpacity(), 255);

    // 170 frames in all, 20 more than the 150 of 2.5 s.
    frames(62);  // 2.5 s after the draw
    EXPECT_TRUE(scene->getVisualTokens().empty());
    EXPECT_FALSE(scene->isBusy());
    // The left player also made the ninth move, so the turn is set anew for the next game and not
    // simply passed on.
    EXPECT_EQ(scene->getGame().getNextToken(), TicTacToe::Token1);
    // Looks for all four pictures, so the result does not depend on which designs the scene holds
    // by now.
    for (int design = 0; design < 4; ++design)
        EXPECT_EQ(showerChips(design), 0) << "every falling chip has left";
    EXPECT_FLOAT_EQ(node("puppetLeft")->getRotation(), 0.f);
    EXPECT_FLOAT_EQ(node("puppetRight")->getRotation(), 0.f);
}

namespace {

// One winning line: its number, its cells from one end to the other, and the stroke's angle
// (degrees, clockwise) and horizontal stretch.
struct StrokeCase {
    int line;
    // The order matters: the middle entry is the square the stroke is centred on, and first to
    // last gives its direction.
    std::array<Cell, 3> cells;
    float angle;
    float widthFactor;
};
const StrokeCase STROKES[] = {
    {1, {{{0, 0}, {1, 0}, {2, 0}}}, 0.f, 1.f},    {2, {{{0, 1}, {1, 1}, {2, 1}}}, 0.f, 1.f},
    {3, {{{0, 2}, {1, 2}, {2, 2}}}, 0.f, 1.f},    {4, {{{0, 0}, {0, 1}, {0, 2}}}, 90.f, 1.f},
    {5, {{{1, 0}, {1, 1}, {1, 2}}}, 90.f, 1.f},   {6, {{{2, 0}, {2, 1}, {2, 2}}}, 90.f, 1.f},
    {7, {{{0, 0}, {1, 1}, {2, 2}}}, 45.f, 1.25f}, {8, {{{2, 0}, {1, 1}, {0, 2}}}, 135.f, 1.25f},
};

void PrintTo(const StrokeCase& stroke, std::ostream* os) {
    *os << "line " << stroke.line;
}

// Compares sets, so the order in which the cells were played makes no difference.
bool isLine(std::set<Cell> cells) {
    for (const StrokeCase& stroke : STROKES)
        if (cells == std::set<Cell>(stroke.cells.begin(), stroke.cells.end())) return true;
    return false;
}

/// A game in which `winner` completes `stroke` with its third chip and the other player,
/// whose chips lie off that line, never completes one.
std::vector<Cell> gameWon(const StrokeCase& stroke, TicTacToe::Token winner) {
    // The six cells off the line, column by column.
    std::vector<Cell> off;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::find(stroke.cells.begin(), stroke.cells.end(), Cell{i, j}) ==
                stroke.cells.end())
                off.push_back({i, j});
    // Two chips cannot make a line, so they are enough when the left player wins: that game ends
    // after three moves of its own and two of the other's.
    std::vector<Cell> other{off[0], off[1]};
    if (winner == TicTacToe::Token2) {  // the left player opens and gets a third chip
        for (size_t k = 2; other.size() < 3; ++k)
            if (!isLine({off[0], off[1], off[k]})) other.push_back(off[k]);
    }
    std::vector<Cell> moves;
    for (size_t k = 0; k < 3; ++k) {
        if (winner == TicTacToe::Token1) {
            moves.push_back(stroke.cells[k]);
            if (k < 2) moves.push_back(other[k]);
        } else {
            // The loser opens here, which makes six moves, the last of them the winner's third
            // chip.
            moves.push_back(other[k]);
            moves.push_back(stroke.cells[k]);
        }
    }
    return moves;
}

}  // namespace

class WinningStrokeTest
    : public TicTacToeSceneTest,
      public ::testing::WithParamInterface<std::tuple<StrokeCase, TicTacToe::Token>> {};

TEST_P(WinningStrokeTest, TheStrokeLiesOverTheLinesThreeSquaresInTheWinnersColour) {
    const std::string bundle = bundleDir();
    const auto& [stroke, winner] = GetParam();
    play(gameWon(stroke, winner));
    // Makes sure the built game ended as intended before the stroke is judged; a wrong move list
    // would otherwise look like a wrong stroke.
    ASSERT_EQ(scene->getGame().checkWinner(), std::make_pair(winner, stroke.line));

    engine::Sprite* line = scene->getWinningLine();
    EXPECT_TRUE(line->isVisible());
    EXPECT_FLOAT_EQ(line->getRotation(), stroke.angle);
    EXPECT_FLOAT_EQ(line->getScaleX(), stroke.widthFactor);
    const std::string picture = bundle + (winner == TicTacToe::Token1 ? "/tictactoe/line_blue.png"
                                                                      : "/tictactoe/line_pink.png");
    EXPECT_EQ(line->getTexture(), engine::TextureCache::getInstance().getTextureForKey(picture));
    // Centred on the middle square, and running along the line as laid out: the
    // stroke's direction, turned clockwise by its angle, is the direction from the
    // first square to the last.
    const engine::Vec2 middle = node(squareId(stroke.cells[1]))->getPosition();
    EXPECT_NEAR(line->getPositionX(), middle.x, 0.01f);
    EXPECT_NEAR(line->getPositionY(), middle.y, 0.01f);
    const engine::Vec2 along = node(squareId(stroke.cells[2]))->getPosition() -
                               node(squareId(stroke.cells[0]))->getPosition();
    const float radians = line->getRotation() * 3.14159265f / 180.f;
    const float cross = std::cos(radians) * along.y - -std::sin(radians) * along.x;
    EXPECT_NEAR(cross / std::hypot(along.x, along.y), 0.f, 1e-4f)
        << "the stroke is parallel to the line";
    std::set<Cell> winning;
    for (const auto& chip : scene->getVisualTokens())
        if (chip.winning) winning.insert({chip.i, chip.j});
    EXPECT_EQ(winning, std::set<Cell>(stroke.cells.begin(), stroke.cells.end()));
}

// Eight lines times two winners give 16 tests.
INSTANTIATE_TEST_SUITE_P(EveryLineForBothPlayers, WinningStrokeTest,
                         ::testing::Combine(::testing::ValuesIn(STROKES),
                                            ::testing::Values(TicTacToe::Token1,
                                                              TicTacToe::Token2)),
                         [](const ::testing::TestParamInfo<WinningStrokeTest::ParamType>& param) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the line and the token's number are both needed.
                             return "line" + std::to_string(std::get<0>(param.param).line) +
                                    "_token" + std::to_string(std::get<1>(param.param));
                         });

TEST_F(TicTacToeSceneTest, FirstMoveOfTheNextGameIsTheLeftPlayersAfterTheRightWon) {
    play(RIGHT_WINS);
    ASSERT_TRUE(scene->getWinningLine()->isVisible());
    EXPECT_TRUE(node("rightBoard")->isVisible());
    // Past the 180 frames of the win's ending, so the board takes moves again.
    frames(190);
    ASSERT_TRUE(scene->getVisualTokens().empty());
    touch({2, 2});
    ASSERT_EQ(scene->getVisualTokens().size(), 1u);
    EXPECT_EQ(scene->getVisualTokens()[0].token, TicTacToe::Token1);
    EXPECT_NE(scene->getLeftDesign(), scene->getRightDesign());
}

TEST_F(TicTacToeSceneTest, TouchingAPuppetWobblesItAlsoDuringTheCelebration) {
    play(DOUBLE_LINE);
    ASSERT_TRUE(scene->isBusy());
    // Moves are refused during the celebration, but a touch on a puppet still counts.
    press(scene, "touchPuppet", "puppetRight");
    // After 0.1 s the tilt is at its largest; 62 frames later the puppet is upright again.
    frames(6);
    EXPECT_NEAR(node("puppetRight")->getRotation(), TicTacToeScene::TILT_ANGLE, 0.5f);
    frames(62);
    EXPECT_NEAR(node("puppetRight")->getRotation(), 0.f, 0.5f);
}

TEST_F(TicTacToeSceneTest, TouchesInQuickSuccessionRestartTheTiltInsteadOfAddingToIt) {
    frames(20);
    float largest = 0.f;
    // Twelve touches, three frames apart, all fall within the time one tilt takes, so tilts that
    // added up would go far beyond the angle.
    for (int touch = 0; touch < 12; ++touch) {
        press(scene, "touchPuppet", "puppetLeft");
        for (int frame = 0; frame < 3; ++frame) {
            frames(1);
            largest = std::max(largest, std::abs(node("puppetLeft")->getRotation()));
        }
    }
    // Checks both sides: a larger value would mean that tilts add up, a smaller one that the
    // restarts keep the puppet from tilting fully.
    EXPECT_NEAR(largest, TicTacToeScene::TILT_ANGLE, 0.5f);
    frames(62);
    EXPECT_NEAR(node("puppetLeft")->getRotation(), 0.f, 0.5f);
}

TEST_F(TicTacToeSceneTest, ExitAndBackKeyReturnToTheParkSelectorAndNothingIsKept) {
    play({{1, 1}, {0, 0}});
    press(scene, "exit");
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_TRUE(playedEffect("commons/btn_home.wav"));

    auto* selector = screenLayer<ParkSelectorScene>();
    ASSERT_NE(selector, nullptr);
    // Goes back in through the selector, as a player would, which needs the game openers that the
    // fixture registered.
    ASSERT_TRUE(selector->openGame("tictactoe"));
    EXPECT_EQ(settledSceneName(), "TicTacToeScene");
    // The reopened game is a new screen, so it is fetched again; `scene` still points to the one
    // that was left.
    auto* again = screenLayer<TicTacToeScene>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getVisualTokens().empty());
    EXPECT_EQ(again->getGame().getNextToken(), TicTacToe::Token1);
    EXPECT_EQ(again->getGame().getBoard().get(1, 1), TicTacToe::NoToken);
    // The second way out, tried on the reopened game, has to lead to the same screen as the exit
    // button.
    backKey();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}
