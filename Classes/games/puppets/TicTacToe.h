#pragma once
// The rules of the two-player tic-tac-toe game, apart from all drawing: a 3 × 3 board, two
// tokens that take turns, move validation and the search for a completed line. There is no
// computer player; the screen asks after every move whether the game has ended.

#include <array>
#include <cstdint>
#include <utility>

class TicTacToe {
public:
    /// What a cell holds: NoToken (empty), or the first (left) or second (right) player's token.
    enum Token : int32_t { NoToken = 0, Token1 = 1, Token2 = 2 };

    /// Nine cells; the cell (i, j), i and j in 0..2, is element 3·i + j. A new board is empty.
    class Board {
    public:
        /// Every cell becomes empty.
        void reset();
        /// Stores `token` in cell (i, j), unchecked (i and j must be in 0..2).
        void addToken(Token token, int i, int j);
        Token get(int i, int j) const;
        /// True when no cell is empty.
        bool isFull() const;
        /// The token of the cells (i, j), (i + di, j + dj), (i + 2·di, j + 2·dj) when all three
        /// hold the same token, otherwise NoToken (three empty cells also give NoToken).
        Token checkLine(int i, int j, int di, int dj) const;

    private:
        std::array<int32_t, 9> cells{};
    };

    /// Clears the board; the first player (token 1) opens, whatever `token` says (the screen
    /// always passes 1). Must be called before the first move.
    void newGame(Token token);
    /// Places the next token in cell (i, j) and passes the turn; answers the token placed, or
    /// NoToken when the move is refused (an index outside 0..2 or an occupied cell), in which
    /// case nothing changes.
    Token makeMove(int i, int j);
    /// Passes the turn to the other token.
    void changeToken();
    Token getNextToken() const { return nextToken; }
    /// The token that moved last: the other one than getNextToken().
    Token getPrevToken() const;
    /// (winner, line): the first completed line in the order 1 to 8, or (NoToken, 0). Lines
    /// 1–3: i varies with j = 0, 1, 2; lines 4–6: j varies with i = 0, 1, 2; line 7: i = j;
    /// line 8: i + j = 2.
    std::pair<Token, int> checkWinner() const;

    const Board& getBoard() const { return board; }

private:
    Board board;
    Token nextToken = Token1;
};
