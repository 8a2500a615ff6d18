/*
 * Checks how MusicParkHelper turns fingers on keys into play and stop calls, pressed nodes and
 * visual callbacks. Each test builds its helpers and keys in one layer, puts that layer on screen
 * with start(), queues touches and runs frames to have them dispatched. The note callbacks append
 * to a shared log, which is compared as a whole, so extra, missing or misordered calls all fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/games/music/MusicParkHelper.h"
#include "MusicFixture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

// Keys are 100 × 100 squares side by side from x = 0 (key i spans i*100 .. i*100+100), at
// y 0 .. 100, each with a pressed node; the helper's calls are written to `calls`.
class HelperTest : public MusicFixture {
protected:
    void SetUp() override {
        MusicFixture::SetUp();
        layer = engine::Layer::create();
    }
    // Builds a helper with `count` key slots and gives nodes to the first `withNodes` of them; the
    // remaining slots stay unset. Keys start at x = 0 on each call, so two helpers with nodes
    // overlap. The node vectors grow across calls, so their index equals the key index only for
    // the first helper that adds nodes.
    MusicParkHelper* makeHelper(uint32_t count, uint32_t withNodes) {
        auto* helper = MusicParkHelper::create(count);
        for (uint32_t i = 0; i < withNodes; ++i) {
            engine::Node* key = engine::Node::create();
            key->setContentSize({100, 100});
            key->setPosition(static_cast<float>(i) * 100.f, 0.f);
            engine::Node* pressed = engine::Node::create();
            pressed->setVisible(false);
            layer->addChild(key);
            layer->addChild(pressed);
            keys.push_back(key);
            pressedNodes.push_back(pressed);
            helper->setKey(key, i);
            helper->setKeyPressed(pressed, i);
        }
        // The tag tells helpers apart in the shared log: key 0 of the second one made logs "h1
        // play 0". The callbacks copy it because they outlive this function.
        const std::string tag = "h" + std::to_string(helpers++) + " ";
        helper->setPlayNoteCallback(
            [this, tag](uint32_t i) { calls.push_back(tag + "play " + std::to_string(i)); });
        helper->setStopNoteCallback(
            [this, tag](uint32_t i) { calls.push_back(tag + "stop " + std::to_string(i)); });
        layer->addChild(helper);
        return helper;
    }
    // Call this after the helpers are made. The log is cleared last, so it holds only what happens
    // once the scene is shown.
    void start() {
        auto* scene = engine::Scene::create();
        scene->addChild(layer);
        show(scene);
        calls.clear();
    }
    static engine::Vec2 onKey(int i) { return {static_cast<float>(i) * 100.f + 50.f, 50.f}; }

    engine::Layer* layer = nullptr;  // autoreleased until start() puts it in the scene
    std::vector<engine::Node*> keys, pressedNodes;
    std::vector<std::string> calls;
    int helpers = 0;
};

using Calls = std::vector<std::string>;

TEST_F(HelperTest, ATapShorterThanAFrameStillPlaysItsNote) {
    // Notes follow the touches as they are dispatched, not the next frame: a quick tap is heard.
    makeHelper(3, 3);
    start();
    // Both events are queued before a frame runs, so sampling the held fingers once per frame
    // would miss this one.
    down(0, onKey(1));
    up(0, onKey(1));
    frames(2);
    // The extra parentheses stop the preprocessor from splitting the braced list at its comma; a
    // list of one needs none.
    EXPECT_EQ(calls, (Calls{"h0 play 1", "h0 stop 1"}));
}

TEST_F(HelperTest, TwoFingersOnOneKeyMakeOneNoteThatStopsWhenTheLastLeaves) {
    MusicParkHelper* helper = makeHelper(3, 3);
    start();
    down(0, onKey(1));
    // The second finger lands at (160, 60), still within key 1, and must not play the note again.
    down(1, onKey(1) + engine::Vec2(10, 10));
    frames(1);
    EXPECT_EQ(calls, Calls{"h0 play 1"});
    EXPECT_TRUE(pressedNodes[1]->isVisible());
    up(0, onKey(1));
    frames(1);
    EXPECT_EQ(calls, Calls{"h0 play 1"});
    // Finger 1 still holds the key, so lifting finger 0 logs no stop.
    EXPECT_TRUE(helper->isKeyDown(1));
    up(1, onKey(1));
    frames(1);
    EXPECT_EQ(calls, (Calls{"h0 play 1", "h0 stop 1"}));
    EXPECT_FALSE(pressedNodes[1]->isVisible());
}

TEST_F(HelperTest, AGlideInOneFrameStopsAndStartsInKeyIndexOrder) {
    MusicParkHelper* helper = makeHelper(3, 3);
    std::vector<std::string> visuals;
    helper->setTouchBeginCallback([&](engine::Node* key, engine::Node*) {
        // Key i was placed at x = i × 100, so dividing gives its index back: 200 becomes 2.
        visuals.push_back("begin " + std::to_string(static_cast<int>(key->getPositionX() / 100)));
    });
    helper->setTouchEndCallback([&](engine::Node* key, engine::Node*) {
        visuals.push_back("end " + std::to_string(static_cast<int>(key->getPositionX() / 100)));
    });
    start();
    down(0, onKey(2));
    frames(1);
    move(0, onKey(0));  // from key 2 down onto key 0 in one frame: 0 starts before 2 stops
    frames(1);
    EXPECT_EQ(calls, (Calls{"h0 play 2", "h0 play 0", "h0 stop 2"}));
    EXPECT_EQ(visuals, (Calls{"begin 2", "begin 0", "end 2"}));
    // The new point (70, 70) is still inside key 0, so the count stays at the three calls made so
    // far.
    move(0, onKey(0) + engine::Vec2(20, 20));  // moving within the key calls nothing
    frames(3);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(HelperTest, AKeyWithoutANodeNeverSoundsAndZeroKeysDoNothing) {
    makeHelper(3, 1);  // keys 1 and 2 have no node
    makeHelper(0, 0);
    start();
    for (int i = 0; i < 3; ++i) {
        down(i, onKey(i));
    }
    frames(2);
    // This also covers the helper with no keys: a call from it would appear with the prefix h1.
    EXPECT_EQ(calls, Calls{"h0 play 0"});
}

TEST_F(HelperTest, SeveralHelpersEachSeeEveryFinger) {
    makeHelper(2, 2);
    // The second helper gets a slot but no node, so the test can lay its own key over key 0 of the
    // first.
    MusicParkHelper* second = makeHelper(1, 0);
    engine::Node* overlapping = engine::Node::create();
    overlapping->setContentSize({100, 100});
    layer->addChild(overlapping);
    second->setKey(overlapping, 0);
    second->setKeyPressed(overlapping, 0);
    start();
    down(4, onKey(0));
    frames(1);
    std::sort(calls.begin(), calls.end());  // the helpers hear the touch in drawing order
    EXPECT_EQ(calls, (Calls{"h0 play 0", "h1 play 0"}));
}

TEST_F(HelperTest, ACustomContactTestSeesEveryFingerOnEveryKeyOnce) {
    MusicParkHelper* helper = makeHelper(2, 2);
    int tests = 0;
    // The answer is still the default one; the wrapper only counts how often it is asked.
    helper->setIsInContactCallback([&](const engine::Vec2& p, engine::Node* key) {
        ++tests;
        return MusicParkHelper::defaultIsInContact(p, key);
    });
    start();
    down(0, onKey(0));
    down(1, onKey(0));
    down(2, onKey(1));
    frames(1);
    // The count restarts after the touches have been dispatched, so it covers a single frame in
    // which no finger changes. Two fingers share key 0, so stopping at the first hit would give
    // fewer than six tests.
    tests = 0;
    frames(1);
    EXPECT_EQ(tests, 6);  // three fingers × two keys
}

TEST_F(HelperTest, AnUnknownFingerEndingChangesNothingAndACancelledFingerStopsItsNote) {
    makeHelper(2, 2);
    start();
    down(0, onKey(0));
    frames(1);
    // Finger 7 never went down, yet it lifts right over the held key: the position alone must not
    // stop the note.
    up(7, onKey(0));
    frames(1);
    EXPECT_EQ(calls, Calls{"h0 play 0"});
    // The cancel takes frame pixels with the origin at the top left, so y is flipped: 768 - 50 =
    // 718 is world y 50, on key 0.
    const engine::Vec2 pixel{50.f, 768.f - 50.f};
    engine::SceneManager::getInstance().queueTouchCancel(0, pixel);
    frames(1);
    EXPECT_EQ(calls, (Calls{"h0 play 0", "h0 stop 0"}));
}

TEST_F(HelperTest, WithoutNoteCallbacksOnlyThePressedNodeShowsAndHides) {
    MusicParkHelper* helper = makeHelper(1, 1);
    // Empty functions replace the loggers set by makeHelper. Calling an empty std::function
    // throws, so the helper has to skip the notes and still switch the pressed node.
    helper->setPlayNoteCallback({});
    helper->setStopNoteCallback({});
    start();
    down(0, onKey(0));
    frames(1);
    EXPECT_TRUE(pressedNodes[0]->isVisible());
    up(0, onKey(0));
    frames(1);
    EXPECT_FALSE(pressedNodes[0]->isVisible());
    EXPECT_TRUE(calls.empty());
}

}  // namespace
