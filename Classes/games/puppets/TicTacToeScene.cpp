/*
 * Shows a two-player game and plays out its moves, wins and draws with chips, sparkles and two
 * puppets. A touched square runs makeMoveCallback, which asks the rules object for the move and
 * animates a chip; the end of that animation leads through moveEnded to checkForGameEnd, which
 * either shows the other player's turn or starts an ending. An ending sets a timer that calls
 * newGame. busy blocks the squares while a chip lands and while an ending plays. visualTokens
 * mirrors the board with one entry per placed chip, and newGame empties it.
 */
#include "Classes/games/puppets/TicTacToeScene.h"

#include <cmath>
#include <cstdlib>

#include "Classes/scenes/Screen.h"
#include "Classes/ui/Sparkles.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

namespace {

// Must be at least 2, or the loop in newGame that looks for a second design would never end.
constexpr int DESIGNS = 4;
// A waiting puppet steps aside diagonally, towards the board and out of the way (the left one
// down, the right one up), by 200 units of a screen 1536 high: scaled to the visible height,
// so both stay in view in every shape.
constexpr float ASIDE_PER_HEIGHT = 200.f / 1536.f;
const engine::Vec2 LEFT_ASIDE{1.f, -1.f};
const engine::Vec2 RIGHT_ASIDE{-1.f, 1.f};
constexpr float PUPPET_MOVE_SECONDS = 0.25f;
// A draw: both puppets come home and bow twice, leaning towards the board and dipping a
// little, while chips of both designs rain down over the stage; then the board fades.
constexpr float BOW_ANGLE = 12.f;
const engine::Vec2 BOW_DIP{30.f, -16.f};  // the left puppet's; the right one mirrors x
constexpr float BOW_SECONDS = 0.3f;       // down, and as long up again
constexpr int BOWS = 2;
constexpr int SHOWER_CHIPS = 16;
constexpr float SHOWER_SECONDS = 1.3f;  // one chip's fall through the screen
constexpr float SHOWER_SPREAD = 0.7f;   // seconds over which the chips set off
constexpr float SHOWER_SCALE = 0.6f;
constexpr int SHOWER_Z_ORDER = 2;  // over the layout
// The puppets are done after 0.25 + 2 · (0.3 + 0.3) = 1.45 s, just before this.
constexpr float DRAW_FADE_AT = 1.5f;
constexpr float THROW_DISTANCE = 2000.f;
constexpr float TILT_SECONDS = 0.1f;
constexpr float TILT_BACK_SECONDS = 1.f;
constexpr int TILT_TAG = 0x7417;
constexpr float PI = 3.14159265358979f;

// Half the size of the box without its origin: a point in the node's own space, fit for placing
// its children.
engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Rect box = node->getBoundingBox();
    return {box.size.width / 2, box.size.height / 2};
}

// Whether a chip of cell (i, j) lies on winning line `line` (1–8), with the stroke's angle
// (degrees, clockwise) and horizontal stretch.
struct LineGeometry {
    bool onLine;
    float angle;
    float widthFactor;
};
LineGeometry lineGeometry(int line, int i, int j) {
    if (line <= 3) return {j == line - 1, 0.f, 1.f};
    if (line <= 6) return {i == line - 4, 90.f, 1.f};
    if (line == 7) return {i == j, 45.f, 1.25f};
    return {i + j == 2, 135.f, 1.25f};
}

}  // namespace

bool TicTacToeScene::init() {
    if (!Layer::init()) return false;
    prelude.open(this, GAME, [this] { prelude.leave(); });
    builder = prelude.getBuilder();
    builder->addCallback("makeMove", [this](const std::string& id) { makeMoveCallback(id); });
    builder->addCallback("touchPuppet", [this](const std::string& id) { touchPuppet(id); });
    basePath = prelude.getBundleDir();

    setupParticles();
    celebration.setupAnimation(static_cast<engine::Sprite*>(node("trelRef")), basePath);

    // The homes have to be read before newGame, whose updateVisuals starts moving the puppets;
    // winningLine must be set by then too.
    leftPuppetHome = node("puppetLeft")->getPosition();
    rightPuppetHome = node("puppetRight")->getPosition();
    winningLine = static_cast<engine::Sprite*>(node("winningLine"));
    leftBoard = node("leftBoard");
    rightBoard = node("rightBoard");
    newGame();
    return true;
}

engine::Node* TicTacToeScene::node(const std::string& id) const { return builder->getNodeById(id); }

engine::Node* TicTacToeScene::square(int i, int j) const {
    return node("square" + std::to_string(i) + std::to_string(j));
}

void TicTacToeScene::setupParticles() {
    // These emitters have no fixed parent: startParticles hangs them in a winning cell and
    // stopParticles takes them out again.
    for (auto& emitter : celebrationParticles) emitter = makeSparkles(Sparkle::Chip);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            ExplosionParticles* emitter = makeSparkles(Sparkle::Chip);
            // Same numbering as the board, 3·i + j; each of these emitters stays in its cell.
            movementParticles[static_cast<size_t>(3 * i + j)] = emitter;
            engine::Node* cell = square(i, j);
            emitter->setPosition(centreOf(cell));
            cell->addChild(emitter);
        }
    }
}

void TicTacToeScene::newGame() {
    game.newGame(TicTacToe::Token1);
    clearBoard();
    leftDesign = static_cast<int>(lrand48() % DESIGNS);
    // Draws again until the two players' designs differ, since the picture is what tells their
    // chips apart.
    do {
        rightDesign = static_cast<int>(lrand48() % DESIGNS);
    } while (rightDesign == leftDesign);
    // Acting as if the second player had just moved puts the first one on turn.
    updateVisuals(TicTacToe::Token2);
    busy = false;
    winningLine->setVisible(false);
    // setupWinningLine adds cell positions to this one, so each game must begin from zero.
    winningLine->setPosition(0.f, 0.f);

    const std::string indicator = basePath + "/tictactoe/indicator_0";
    auto picture = [this](const char* id, const std::string& file) {
        screen::setPicture(static_cast<engine::Sprite*>(node(id)), file);
    };
    picture("leftIndicator", indicator + std::to_string(leftDesign) + ".png");
    picture("rightIndicator", indicator + std::to_string(rightDesign) + ".png");
    picture("leftIndicatorOff", indicator + std::to_string(leftDesign) + "_off.png");
    picture("rightIndicatorOff", indicator + std::to_string(rightDesign) + "_off.png");
}

void TicTacToeScene::clearBoard() {
    for (const VisualToken& chip : visualTokens) {
        chip.sprite->removeFromParent(true);
        chip.offSprite->removeFromParent(true);
    }
    visualTokens.clear();
}

// `moved` is the player who has just played and now waits: that side's chips, lamps and indicator
// go dim, its puppet steps aside, and the other side lights up.
void TicTacToeScene::updateVisuals(TicTacToe::Token moved) {
    for (const VisualToken& chip : visualTokens) {
        chip.sprite->setVisible(chip.token != moved);
        chip.offSprite->setVisible(chip.token == moved);
    }
    const bool leftWaits = moved == TicTacToe::Token1;
    const bool rightWaits = moved == TicTacToe::Token2;
    for (const char* id : {"leftOff0", "leftOff1", "leftIndicatorOff"}) node(id)->setVisible(leftWaits);
    for (const char* id : {"leftOn0", "leftOn1", "leftIndicator"}) node(id)->setVisible(!leftWaits);
    for (const char* id : {"rightOff0", "rightOff1", "rightIndicatorOff"}) node(id)->setVisible(rightWaits);
    for (const char* id : {"rightOn0", "rightOn1", "rightIndicator"}) node(id)->setVisible(!rightWaits);

    // A visible height of 768 gives a step of 100 units along each axis.
    const float aside =
        ASIDE_PER_HEIGHT * engine::SceneManager::getInstance().getVisibleSize().height;
    // The targets are fixed points and not offsets, so repeated calls cannot make a puppet drift.
    node("puppetLeft")
        ->runAction(engine::MoveTo::create(
            PUPPET_MOVE_SECONDS, leftWaits ? leftPuppetHome + LEFT_ASIDE * aside : leftPuppetHome));
    node("puppetRight")
        ->runAction(engine::MoveTo::create(
            PUPPET_MOVE_SECONDS,
            rightWaits ? rightPuppetHome + RIGHT_ASIDE * aside : rightPuppetHome));
}

void TicTacToeScene::makeMoveCallback(const std::string& squareId) {
    // The id must be "square" and two digits: "square12" gives i = 1 and j = 2. Any other
    // characters there give an index outside 0..2, which makeMove refuses.
    if (busy || squareId.size() < 8) return;
    const int i = squareId[6] - '0';
    const int j = squareId[7] - '0';
    const TicTacToe::Token token = game.makeMove(i, j);
    // A refused move leaves busy unset, so the same player can choose another cell.
    if (token == TicTacToe::NoToken) return;
    busy = true;

    const int design = token == TicTacToe::Token1 ? leftDesign : rightDesign;
    const std::string chip = basePath + "/tictactoe/chip_0" + std::to_string(design);
    // Both pictures of the chip are made now; later turns merely switch which of them is visible.
    engine::Sprite* lit = engine::Sprite::create(chip + ".png");
    engine::Sprite* dimmed = engine::Sprite::create(chip + "_off.png");
    engine::Node* cell = square(i, j);
    lit->setPosition(centreOf(cell));
    dimmed->setPosition(centreOf(cell));
    dimmed->setVisible(false);
    cell->addChild(lit);
    cell->addChild(dimmed);
    startMovementParticles(i, j);
    visualTokens.push_back(VisualToken{lit, dimmed, token, i, j, false});

    lit->setScale(1.2f);
    lit->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(MOVE_SECONDS, 1.f),
         engine::CallFunc::create([this, i, j] { moveEnded(i, j); })}));
    // Runs beside the scaling for the same time; two full turns bring the chip to rest upright.
    lit->runAction(engine::EaseIn::create(engine::RotateBy::create(MOVE_SECONDS, 720.f), 0.75f));
}

void TicTacToeScene::moveEnded(int i, int j) {
    // Cleared before the check, because an ending sets it again to keep the squares blocked until
    // newGame.
    busy = false;
    stopMovementParticles(i, j);
    checkForGameEnd();
}

void TicTacToeScene::startMovementParticles(int i, int j) {
    movementParticles[static_cast<size_t>(3 * i + j)]->start();
}

void TicTacToeScene::stopMovementParticles(int i, int j) {
    movementParticles[static_cast<size_t>(3 * i + j)]->stop();
}

void TicTacToeScene::checkForGameEnd() {
    // The winner is looked for before the full board, as the ninth chip can also complete a line.
    const auto [winner, line] = game.checkWinner();
    if (winner != TicTacToe::NoToken) {
        for (VisualToken& chip : visualTokens) {
            if (chip.token != winner) continue;
            const LineGeometry geometry = lineGeometry(line, chip.i, chip.j);
            if (!geometry.onLine) continue;
            chip.winning = true;
            // Called once for each of the three chips on the line, so their cell positions add up
            // in winningLine.
            setupWinningLine(chip.sprite, geometry.angle, geometry.widthFactor);
        }
        endGameAndEffects(winner);
    } else if (game.getBoard().isFull()) {
        endGameAndEffects(TicTacToe::NoToken);
    } else {
        // makeMove has already passed the turn, so the player who moved is the previous token.
        updateVisuals(game.getPrevToken());
    }
}

void TicTacToeScene::setupWinningLine(engine::Sprite* sprite, float angle, float widthFactor) {
    winningLine->setPosition(winningLine->getPosition() + sprite->getParent()->getPosition());
    winningLine->setRotation(0.f);
    winningLine->setScaleX(widthFactor);
    winningLine->setRotation(angle);
}

void TicTacToeScene::drawWinningLine(TicTacToe::Token winner) {
    const std::string file =
        basePath + "/tictactoe/line_" + (winner == TicTacToe::Token1 ? "blue.png" : "pink.png");
    screen::setPicture(winningLine, file);
    // The sum of three cell positions becomes their average, which is the middle cell: x values of
    // 100, 300 and 500 add up to 900 and give 300.
    winningLine->setPosition(winningLine->getPosition() / 3.f);
    winningLine->setVisible(true);
    // The fade at the end of an earlier win left the line transparent.
    winningLine->setOpacity(255);
}

void TicTacToeScene::endGameAndEffects(TicTacToe::Token winner) {
    if (winner == TicTacToe::NoToken) {
        ENGINE_LOGD("puppets", "tic-tac-toe: a draw");
        busy = true;
        screen::playEffect(basePath + "/tictactoe/draw.wav");
        bowPuppets();
        showerChips();
        for (const VisualToken& chip : visualTokens) {
            // Both pictures fade, whichever of them is showing, and the fade ends when the timer
            // below clears the board.
            for (engine::Sprite* sprite : {chip.sprite, chip.offSprite})
                sprite->runAction(engine::Sequence::create(
                    {engine::DelayTime::create(DRAW_FADE_AT),
                     engine::FadeOut::create(DRAW_SECONDS - DRAW_FADE_AT)}));
        }
        scheduleOnce([this](float) { newGame(); }, DRAW_SECONDS, "newGame");
        return;
    }
    ENGINE_LOGD("puppets", "tic-tac-toe: the %s player wins",
                winner == TicTacToe::Token1 ? "left" : "right");
    celebration.animateTrelTrel();
    // Numbers the winning chips 0 to 2, one celebration emitter each. checkWinner reports a single
    // line, so even a move that completes two marks three chips.
    int k = 0;
    for (const VisualToken& chip : visualTokens) {
        if (chip.winning) {
            // A win skips updateVisuals, so the winner's chips still show their lit picture and
            // animating that one is enough.
            celebrate(k++, chip.sprite);
            chip.sprite->runAction(
                engine::Sequence::create({engine::DelayTime::create(2.f), engine::FadeOut::create(1.f)}));
        } else {
            // The loser's two pictures fly off in directions of their own, but only the dimmed one
            // is visible.
            removeVisualToken(chip.sprite);
            removeVisualToken(chip.offSprite);
        }
    }
    drawWinningLine(winner);

    engine::Node* shown = winner == TicTacToe::Token1 ? leftBoard : rightBoard;
    (winner == TicTacToe::Token1 ? rightBoard : leftBoard)->setVisible(false);
    shown->setVisible(true);
    // The board starts transparent so that the fade-in has something to do; fading in, waiting and
    // fading out take 3 s.
    shown->setOpacity(0);
    shown->runAction(engine::Sequence::create({engine::FadeIn::create(0.5f), engine::DelayTime::create(2.f),
                                               engine::FadeOut::create(0.5f)}));
    winningLine->runAction(
        engine::Sequence::create({engine::DelayTime::create(2.f), engine::FadeOut::create(1.f)}));
    // Stops the sparkles at the moment the chips and the line begin to fade.
    scheduleOnce(
        [this](float) {
            for (int emitter = 0; emitter < 3; ++emitter) stopParticles(emitter);
        },
        2.f, "stopParticles");
    // newGame removes the chips and hides the line, so a WIN_SECONDS below the 3 s of the fades
    // would cut them short.
    scheduleOnce([this](float) { newGame(); }, WIN_SECONDS, "newGame");
}

void TicTacToeScene::bowPuppets() {
    for (const bool left : {true, false}) {
        engine::Node* puppet = node(left ? "puppetLeft" : "puppetRight");
        const engine::Vec2 dip{left ? BOW_DIP.x : -BOW_DIP.x, BOW_DIP.y};
        const float lean = left ? BOW_ANGLE : -BOW_ANGLE;  // clockwise leans to the right
        // One puppet may still be standing aside, so both go home first. Each dip is then undone
        // by its opposite, which leaves them at home and upright for the next game.
        std::vector<engine::FiniteTimeAction*> steps{
            engine::MoveTo::create(PUPPET_MOVE_SECONDS, left ? leftPuppetHome : rightPuppetHome)};
        for (int bow = 0; bow < BOWS; ++bow) {
            steps.push_back(engine::EaseOut::create(
                engine::Spawn::create({engine::RotateTo::create(BOW_SECONDS, lean),
                                       engine::MoveBy::create(BOW_SECONDS, dip)}),
                2.f));
            steps.push_back(engine::EaseInOut::create(
                engine::Spawn::create({engine::RotateTo::create(BOW_SECONDS, 0.f),
                                       engine::MoveBy::create(BOW_SECONDS, dip * -1.f)}),
                2.f));
        }
        puppet->runAction(engine::Sequence::create(steps));
    }
}

void TicTacToeScene::showerChips() {
    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    const std::string chip = basePath + "/tictactoe/chip_0";
    for (int k = 0; k < SHOWER_CHIPS; ++k) {
        const int design = k % 2 == 0 ? leftDesign : rightDesign;
        engine::Sprite* drop = engine::Sprite::create(chip + std::to_string(design) + ".png");
        const float half = drop->getContentSize().height * SHOWER_SCALE / 2;
        // Each chip falls in its own sixteenth of the width, at a random place from 0.25 to 0.74
        // of it, so they cannot bunch up. Chip 4 starts between 4.25/16 and 4.74/16 of the width.
        const float x =
            (static_cast<float>(k) + 0.25f + static_cast<float>(lrand48() % 50) / 100.f) /
            SHOWER_CHIPS * visible.width;
        // Starts just above the upper edge and falls the height plus one chip: with a height of
        // 1000 and half = 30 it goes from 1030 to −30.
        drop->setPosition(x, visible.height + half);
        drop->setScale(SHOWER_SCALE);
        drop->setRotation(static_cast<float>(lrand48() % 360));
        addChild(drop, SHOWER_Z_ORDER);
        // At most 0.693 s, so the last chip has fallen through by about 1.99 s.
        const float setOff = static_cast<float>(lrand48() % 100) / 100.f * SHOWER_SPREAD;
        const float turn = (k % 2 == 0 ? 1.f : -1.f) * static_cast<float>(180 + lrand48() % 360);
        // These chips are not in visualTokens and clearBoard does not know them, so each removes
        // itself at the end.
        drop->runAction(engine::Sequence::create(
            {engine::DelayTime::create(setOff),
             engine::Spawn::create(
                 {engine::EaseIn::create(
                      engine::MoveBy::create(SHOWER_SECONDS, {0.f, -(visible.height + 2 * half)}),
                      1.6f),
                  engine::RotateBy::create(SHOWER_SECONDS, turn)}),
             engine::RemoveSelf::create()}));
    }
}

void TicTacToeScene::celebrate(int k, engine::Sprite* sprite) {
    startParticles(k, sprite);
    const float turn = 1000.f + static_cast<float>(lrand48() % 1000);
    // The spin of 1000 to 1999 degrees ends after 2 s, just as the chip starts to fade.
    sprite->runAction(engine::EaseIn::create(engine::RotateBy::create(2.f, turn), 0.75f));
    busy = true;
}

void TicTacToeScene::startParticles(int k, engine::Sprite* sprite) {
    ExplosionParticles* emitter = celebrationParticles[static_cast<size_t>(k)].get();
    engine::Node* cell = sprite->getParent();
    // A node has one parent at a time, so the emitter leaves its old cell before it joins this
    // one; false leaves out the clean-up, as it will be used again.
    emitter->removeFromParent(false);
    emitter->setPosition(centreOf(cell));
    cell->addChild(emitter);
    emitter->start();
}

void TicTacToeScene::stopParticles(int k) {
    ExplosionParticles* emitter = celebrationParticles[static_cast<size_t>(k)].get();
    emitter->stop();
    emitter->removeFromParent(false);
    // Drops what the emitter still holds, so nothing of this win shows up in the next cell it is
    // put in.
    emitter->removeAllChildren(true);
}

void TicTacToeScene::removeVisualToken(engine::Sprite* sprite) {
    // A random whole degree turned into radians for cos and sin; 90 degrees throws the chip 2000
    // units straight up.
    const float radians = static_cast<float>(lrand48() % 360) * PI / 180.f;
    const engine::Vec2 away{std::cos(radians) * THROW_DISTANCE, std::sin(radians) * THROW_DISTANCE};
    // Nothing is removed here: the sprite stays in its cell until clearBoard.
    sprite->runAction(engine::EaseExponentialIn::create(engine::MoveBy::create(1.f, away)));
}

void TicTacToeScene::touchPuppet(const std::string& id) {
    engine::Node* puppet = node(id);
    if (!puppet) return;
    // Stops just an earlier tilt, so a puppet on its way home or aside keeps moving. Both
    // rotations aim at fixed angles, so quick touches still end upright.
    puppet->stopActionByTag(TILT_TAG);
    engine::Action* tilt = engine::Sequence::create(
        {engine::RotateTo::create(TILT_SECONDS, TILT_ANGLE),
         engine::EaseElasticOut::create(engine::RotateTo::create(TILT_BACK_SECONDS, 0.f))});
    tilt->setTag(TILT_TAG);
    puppet->runAction(tilt);
}
