// Every puppet of both games stays whole inside the visible area on the screen shapes a child
// meets (4:3, the narrowest, 16:10, 2:1 and 19.5:9), through every state: the tic-tac-toe
// puppets waiting, playing, touched (tilting), celebrating a win and bowing after a draw, the
// whack-a-puppet puppets rising, up, hit and hiding. Each frame's axis-aligned box of every puppet
// (rotation and scale included) is measured in world space; the box each state reached is printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/games/puppets/TicTacToeScene.h"
#include "Classes/games/puppets/WhackAPuppetScene.h"
#include "Classes/ui/UiBuilder.h"
#include "PuppetParkFixture.h"
#include "engine/render/MenuItem.h"
#include "engine/scene/SceneManager.h"

namespace {

using Cell = std::pair<int, int>;
constexpr int MOVE_FRAMES = 61;

struct Shape {
    const char* name;
    engine::Size frame;  // pixels
};
const Shape SHAPES[] = {{"4:3", {1024.f, 768.f}},
                        {"16:10", {1280.f, 800.f}},
                        {"2:1", {1600.f, 800.f}},
                        {"19.5:9", {2340.f, 1080.f}}};

// Where a child may touch a puppet: the corners of its upright box (2 units inside) and its
// middle.
struct TouchAt {
    const char* name;
    float x, y;  // share of the box
};
const TouchAt TOUCHES[] = {{"lower left", 0.f, 0.f},
                           {"lower right", 1.f, 0.f},
                           {"upper left", 0.f, 1.f},
                           {"upper right", 1.f, 1.f},
                           {"middle", .5f, .5f}};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

std::string shapeName(const ::testing::TestParamInfo<Shape>& shape) {
    return std::to_string(static_cast<int>(shape.param.frame.width)) + "x" +
           std::to_string(static_cast<int>(shape.param.frame.height));
}

// The world box around a node's content, as drawn (its own and its parents' transforms).
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->getNodeToWorldTransform().apply(engine::Rect(0.f, 0.f, size.width, size.height));
}

engine::Rect unite(const engine::Rect& a, const engine::Rect& b) {
    if (a.size.width <= 0.f) return b;
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

class PuppetsInViewTest : public PuppetParkFixture, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        PuppetParkFixture::SetUp();
        frameBefore = engine::SceneManager::getInstance().getFrameSize();
        engine::SceneManager::getInstance().setFrameSize(GetParam().frame);
        visible = engine::SceneManager::getInstance().getVisibleSize();
    }
    void TearDown() override {
        for (const auto& [label, box] : reached)
            std::printf("%-7s %-28s x %7.1f .. %7.1f  y %6.1f .. %6.1f  (visible %.0f x %.0f)\n",
                        GetParam().name, label.c_str(), box.getMinX(), box.getMaxX(), box.getMinY(),
                        box.getMaxY(), visible.width, visible.height);
        engine::SceneManager::getInstance().setFrameSize(frameBefore);
        PuppetParkFixture::TearDown();
    }

    /// Checks the puppet's box against the visible area and adds it to the state's box.
    void measure(const engine::Node* puppet, const std::string& label) {
        const engine::Rect box = worldBox(puppet);
        reached[label] = unite(reached[label], box);
        EXPECT_GE(box.getMinX(), 0.f) << label;
        EXPECT_GE(box.getMinY(), 0.f) << label;
        EXPECT_LE(box.getMaxX(), visible.width) << label;
        EXPECT_LE(box.getMaxY(), visible.height) << label;
    }

    engine::Size visible;
    std::map<std::string, engine::Rect> reached;  // by puppet and state

private:
    engine::Size frameBefore;
};

class TicTacToePuppetsInViewTest : public PuppetsInViewTest {
protected:
    void SetUp() override {
        PuppetsInViewTest::SetUp();
        scene = open<TicTacToeScene>();
        ASSERT_NE(scene, nullptr);
    }
    engine::Node* node(const std::string& id) const { return scene->getBuilder()->getNodeById(id); }

    /// Steps `count` frames, measuring both puppets after each; a puppet is "playing" while
    /// its player is to move and "waiting" otherwise, unless `state` names the whole screen's.
    void framesMeasured(int count, const std::string& state = "") {
        for (int frame = 0; frame < count; ++frame) {
            frames(1);
            const bool leftToMove = scene->getGame().getNextToken() == TicTacToe::Token1;
            measure(node("puppetLeft"),
                    "left " + (state.empty() ? leftToMove ? "playing" : "waiting" : state));
            measure(node("puppetRight"),
                    "right " + (state.empty() ? leftToMove ? "waiting" : "playing" : state));
        }
    }
    /// Plays the cells in turn, measuring through every drop; the last move ends the game,
    /// whose ending (`ending` frames) is measured as `state`.
    void playMeasured(const std::vector<Cell>& cells, int ending, const std::string& state) {
        for (size_t k = 0; k < cells.size(); ++k) {
            press(scene, "makeMove",
                  "square" + std::to_string(cells[k].first) + std::to_string(cells[k].second));
            framesMeasured(k + 1 < cells.size() ? MOVE_FRAMES : MOVE_FRAMES - 1);
        }
        framesMeasured(ending, state);
    }

    /// Where `touch` falls on the puppet `id` as it stands now.
    engine::Vec2 pointOn(const char* id, const TouchAt& touch) const {
        const engine::Rect box = worldBox(node(id));
        return {box.getMinX() + 2.f + touch.x * (box.size.width - 4.f),
                box.getMinY() + 2.f + touch.y * (box.size.height - 4.f)};
    }
    /// Remembers the largest tilt either puppet has shown.
    void noteTilt() {
        for (const char* id : {"puppetLeft", "puppetRight"})
            largestTilt = std::max(largestTilt, std::abs(node(id)->getRotation()));
    }

    TicTacToeScene* scene = nullptr;
    float largestTilt = 0.f;
};

}  // namespace

TEST_P(TicTacToePuppetsInViewTest, BothPuppetsStayWholeInViewWaitingPlayingCelebratingAndBowing) {
    framesMeasured(30);  // the opening: the right puppet steps aside
    const int winEnding = static_cast<int>(TicTacToeScene::WIN_SECONDS * 60) + 2;
    const int drawEnding = static_cast<int>(TicTacToeScene::DRAW_SECONDS * 60) + 2;
    playMeasured({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}, winEnding, "celebrating (left won)");
    playMeasured({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {2, 1}}, winEnding,
                 "celebrating (right won)");
    playMeasured({{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 1}, {0, 2}, {2, 1}, {2, 2}, {1, 2}},
                 drawEnding, "bowing (a draw)");
    framesMeasured(30);
    for (const char* state : {"left playing", "left waiting", "right playing", "right waiting",
                              "left celebrating (left won)", "right bowing (a draw)"})
        EXPECT_TRUE(reached.contains(state)) << state;
}

TEST_P(TicTacToePuppetsInViewTest, TouchedPuppetsTiltInViewWhereverAndHoweverOftenTheyAreTouched) {
    auto& manager = engine::SceneManager::getInstance();
    framesMeasured(30);
    // Playing and waiting, each puppet: a tap at every extreme of it, each tilt measured to its
    // end; then two fingers on both puppets in the same frame, again and again.
    for (int turn = 0; turn < 2; ++turn) {
        for (const char* id : {"puppetLeft", "puppetRight"}) {
            for (const TouchAt& touch : TOUCHES) {
                const engine::Vec2 at = pointOn(id, touch);
                manager.queueTouchDownAt(0, at);
                framesMeasured(1);
                manager.queueTouchUpAt(0, at);
                for (int frame = 0; frame < 75; ++frame) {
                    framesMeasured(1);
                    noteTilt();
                }
            }
        }
        for (int chord = 0; chord < 20; ++chord) {
            const engine::Vec2 left = pointOn("puppetLeft", TOUCHES[chord % 5]);
            const engine::Vec2 right = pointOn("puppetRight", TOUCHES[(chord + 2) % 5]);
            manager.queueTouchDownAt(0, left);
            manager.queueTouchDownAt(1, right);
            framesMeasured(1);
            manager.queueTouchUpAt(0, left);
            manager.queueTouchUpAt(1, right);
            framesMeasured(2);
            noteTilt();
        }
        framesMeasured(75);
        if (turn == 0) {
            press(scene, "makeMove", "square11");
            framesMeasured(MOVE_FRAMES + 30);
        }
    }
    EXPECT_GT(largestTilt, TicTacToeScene::TILT_ANGLE - 1.f);  // the touches did tilt them
    for (const char* state : {"left playing", "left waiting", "right playing", "right waiting"})
        EXPECT_TRUE(reached.contains(state)) << state;
}

TEST_P(PuppetsInViewTest, WhackAPuppetsStayWholeInViewRisingUpHitAndHiding) {
    auto* scene = open<WhackAPuppetScene>();
    ASSERT_NE(scene, nullptr);
    const char* const STATES[] = {"created", "rising", "up", "hit", "hiding", "dead"};
    // Hits every other puppet once it is up, so both the spin of a hit and the duck of an
    // untouched one are seen, for 40 s: a stage and its celebration included.
    std::set<const WhackAPuppetScene::Puppet*> upOnce;
    for (int frame = 0; frame < 60 * 40; ++frame) {
        frames(1);
        for (const auto& puppet : scene->getLivePuppets()) {
            if (puppet->getState() == WhackAPuppetScene::Puppet::Up &&
                upOnce.insert(puppet.get()).second && upOnce.size() % 2 == 1)
                puppet->getItem()->activate();
            if (!puppet->getItem()->isVisible()) continue;
            measure(puppet->getItem(), std::string("puppet ") + STATES[puppet->getState()]);
        }
    }
    for (const char* state : {"puppet rising", "puppet up", "puppet hit", "puppet hiding"})
        EXPECT_TRUE(reached.contains(state)) << state;
}

INSTANTIATE_TEST_SUITE_P(Shapes, TicTacToePuppetsInViewTest, ::testing::ValuesIn(SHAPES),
                         shapeName);
INSTANTIATE_TEST_SUITE_P(Shapes, PuppetsInViewTest, ::testing::ValuesIn(SHAPES), shapeName);
