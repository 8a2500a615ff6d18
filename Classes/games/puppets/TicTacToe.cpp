/*
 * Keeps the board as nine integers and decides moves and wins by index arithmetic. A move goes
 * through makeMove, which checks the cell, stores the token and passes the turn; checkWinner then
 * walks a table of lines and compares three cells on each. Nothing here stops play after a win, so
 * the caller has to ask after each move.
 */
#include "Classes/games/puppets/TicTacToe.h"

#include <algorithm>
#include <cassert>

namespace {

// A line is its first cell plus a step taken twice: {2, 0, -1, 1} covers (2, 0), (1, 1) and (0,
// 2).
struct LineStart {
    int i, j, di, dj;
};
// Line k + 1 is searched from here; the order decides which line a double win reports.
constexpr std::array<LineStart, 8> LINES{{
    {0, 0, 1, 0},
    {0, 1, 1, 0},
    {0, 2, 1, 0},
    {0, 0, 0, 1},
    {1, 0, 0, 1},
    {2, 0, 0, 1},
    {0, 0, 1, 1},
    {2, 0, -1, 1},
}};

bool inRange(int index) { return index >= 0 && index <= 2; }

}  // namespace

void TicTacToe::Board::reset() { cells.fill(NoToken); }

void TicTacToe::Board::addToken(Token token, int i, int j) {
    assert(inRange(i) && inRange(j) && "Board::addToken: cell outside the board");
    // Cell (1, 2) is element 3 · 1 + 2 = 5.
    cells[static_cast<size_t>(3 * i + j)] = token;
}

TicTacToe::Token TicTacToe::Board::get(int i, int j) const {
    assert(inRange(i) && inRange(j) && "Board::get: cell outside the board");
    return static_cast<Token>(cells[static_cast<size_t>(3 * i + j)]);
}

bool TicTacToe::Board::isFull() const {
    return std::none_of(cells.begin(), cells.end(), [](int32_t cell) { return cell == NoToken; });
}

TicTacToe::Token TicTacToe::Board::checkLine(int i, int j, int di, int dj) const {
    const Token first = get(i, j);
    if (first == get(i + di, j + dj) && first == get(i + 2 * di, j + 2 * dj)) return first;
    return NoToken;
}

void TicTacToe::newGame(Token) {
    board.reset();
    nextToken = Token1;
}

TicTacToe::Token TicTacToe::makeMove(int i, int j) {
    // The range tests come first because get asserts on an index outside the board.
    if (!inRange(i) || !inRange(j) || board.get(i, j) != NoToken) return NoToken;
    const Token placed = nextToken;
    board.addToken(placed, i, j);
    changeToken();
    return placed;
}

void TicTacToe::changeToken() { nextToken = nextToken == Token1 ? Token2 : Token1; }

// Derived from the turn alone, so it answers Token2 before the first move.
TicTacToe::Token TicTacToe::getPrevToken() const { return nextToken == Token1 ? Token2 : Token1; }

std::pair<TicTacToe::Token, int> TicTacToe::checkWinner() const {
    for (size_t k = 0; k < LINES.size(); ++k) {
        const LineStart& line = LINES[k];
        // NoToken is 0, so the condition holds just for a completed line.
        if (const Token winner = board.checkLine(line.i, line.j, line.di, line.dj))
            return {winner, static_cast<int>(k) + 1};
    }
    return {NoToken, 0};
}
