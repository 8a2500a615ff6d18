#include "Classes/games/puppets/TicTacToe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;

// A new game with `moves` played in turn (every one of them must be accepted).
TicTacToe played(const std::vector<Cell>& moves) {
    TicTacToe game;
    game.newGame(TicTacToe::Token1);
    for (const auto& [i, j] : moves) EXPECT_NE(game.makeMove(i, j), TicTacToe::NoToken) << i << j;
    return game;
}

}  // namespace

TEST(TicTacToe, FirstMoveOfEveryGameIsTokenOne) {
    TicTacToe game;
    game.newGame(TicTacToe::Token1);
    EXPECT_EQ(game.makeMove(1, 1), TicTacToe::Token1);
    EXPECT_EQ(game.getPrevToken(), TicTacToe::Token1);
    // A game that ended on the second player's move: the next game still opens with token 1,
    // whatever newGame is handed.
    game = played({{0, 0}, {1, 1}});
    EXPECT_EQ(game.getNextToken(), TicTacToe::Token1);
    game.makeMove(2, 2);
    game.newGame(TicTacToe::Token2);
    EXPECT_EQ(game.getNextToken(), TicTacToe::Token1);
    EXPECT_EQ(game.makeMove(0, 0), TicTacToe::Token1);
    EXPECT_EQ(game.getBoard().get(2, 2), TicTacToe::NoToken);
}

TEST(TicTacToe, TokensAlternateOnlyOnAcceptedMoves) {
    TicTacToe game = played({{0, 0}});
    EXPECT_EQ(game.getNextToken(), TicTacToe::Token2);
    EXPECT_EQ(game.makeMove(0, 1), TicTacToe::Token2);
    EXPECT_EQ(game.makeMove(0, 2), TicTacToe::Token1);
    EXPECT_EQ(game.getPrevToken(), TicTacToe::Token1);
}

TEST(TicTacToe, RefusedMovesChangeNothing) {
    const std::vector<Cell> refused{{0, 0}, {3, 0}, {-1, 1}, {1, 3}, {1, -1}, {9, 9}};
    for (const auto& [i, j] : refused) {
        TicTacToe game = played({{0, 0}});
        const TicTacToe before = game;
        EXPECT_EQ(game.makeMove(i, j), TicTacToe::NoToken) << i << "," << j;
        EXPECT_EQ(game.getNextToken(), TicTacToe::Token2) << "the same player is still to move";
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_EQ(game.getBoard().get(a, b), before.getBoard().get(a, b));
    }
}

TEST(TicTacToe, EveryLineIsFoundWithItsNumber) {
    struct Case {
        int line;
        std::vector<Cell> cells;
    };
    const std::vector<Case> cases{
        {1, {{0, 0}, {1, 0}, {2, 0}}}, {2, {{0, 1}, {1, 1}, {2, 1}}}, {3, {{0, 2}, {1, 2}, {2, 2}}},
        {4, {{0, 0}, {0, 1}, {0, 2}}}, {5, {{1, 0}, {1, 1}, {1, 2}}}, {6, {{2, 0}, {2, 1}, {2, 2}}},
        {7, {{0, 0}, {1, 1}, {2, 2}}}, {8, {{2, 0}, {1, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        // The left player takes the line; the right player answers on the first two cells off it.
        std::vector<Cell> others;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::find(c.cells.begin(), c.cells.end(), Cell{i, j}) == c.cells.end())
                    others.emplace_back(i, j);
        const TicTacToe game = played({c.cells[0], others[0], c.cells[1], others[1], c.cells[2]});
        EXPECT_EQ(game.checkWinner(), std::make_pair(TicTacToe::Token1, c.line)) << "line " << c.line;
    }
}

TEST(TicTacToe, CheckWinnerReportsTheWinnerAndLine) {
    // Left wins along the diagonal i + j = 2 (line 8).
    const TicTacToe game = played({{2, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 2}});
    EXPECT_EQ(game.checkWinner(), std::make_pair(TicTacToe::Token1, 8));
    // Right wins line 5.
    const TicTacToe right = played({{0, 0}, {1, 0}, {2, 2}, {1, 1}, {0, 1}, {1, 2}});
    EXPECT_EQ(right.checkWinner(), std::make_pair(TicTacToe::Token2, 5));
}

TEST(TicTacToe, OneMoveCompletingTwoLinesReportsTheLowerLine) {
    // Token 1 holds (1,0) (2,0) (0,1) (0,2); its move at (0,0) completes lines 1 and 4.
    TicTacToe game = played({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {2, 2}, {0, 2}, {1, 2}});
    ASSERT_EQ(game.checkWinner().first, TicTacToe::NoToken);
    ASSERT_EQ(game.makeMove(0, 0), TicTacToe::Token1);
    EXPECT_EQ(game.checkWinner(), std::make_pair(TicTacToe::Token1, 1));
}

TEST(TicTacToe, FullBoardWithoutLineIsADraw) {
    // X O X / X O O / O X X in (i, j) cells, alternating moves.
    const TicTacToe game =
        played({{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 1}, {0, 2}, {2, 1}, {2, 2}, {1, 2}});
    EXPECT_EQ(game.checkWinner(), std::make_pair(TicTacToe::NoToken, 0));
    EXPECT_TRUE(game.getBoard().isFull());
}

TEST(TicTacToe, EmptyCellsMakeNoLine) {
    TicTacToe::Board board;
    EXPECT_EQ(board.checkLine(0, 0, 1, 1), TicTacToe::NoToken);
    EXPECT_FALSE(board.isFull());
    board.addToken(TicTacToe::Token2, 0, 0);
    board.addToken(TicTacToe::Token2, 1, 1);
    EXPECT_EQ(board.checkLine(0, 0, 1, 1), TicTacToe::NoToken);
    board.reset();
    EXPECT_EQ(board.get(0, 0), TicTacToe::NoToken);
}
