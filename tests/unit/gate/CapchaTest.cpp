/*
 * Drives the Capcha gate, which shows one of four pictures and passes only when the matching left
 * and right swipes are made. A test first calls open() or openPackaged() to build a scene with a
 * configuration, usually seeds the random source with seedFor(), then puts up a gate and feeds it
 * touches and frames. Outcomes are read from the success and cancel counters and from whether a
 * gate is still a child of the screen. The order matters: the gate reads its configuration and
 * draws its picture when it is created. Time advances at 60 frames per second.
 */
#include "Classes/ui/Capcha.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/system/CfgReader.h"
#include "GateTestScene.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/SceneManager.h"

using engine::Vec2;

namespace {

// What each picture asks for, as a grown-up reads it.
const std::map<std::string, std::vector<int>> RULES = {
    {"1L1R", {-1, +1}}, {"1R1L", {+1, -1}}, {"2L", {-1, -1}}, {"2R", {+1, +1}}};

// Values written into a test's capcha.xml. Tests set them with designated initialisers, which must
// follow the order of declaration here. With `withMinDrag` false the MinDragDistance key is left
// out altogether.
struct GateConfig {
    int idleTime = 5;
    int length = 2;
    int maxRules = 4;
    int minDrag = 50;
    bool withMinDrag = true;
};

// Writes "capcha/capcha.xml" (layout and configuration) under a fresh directory of its own.
std::string writeGateRoot(const GateConfig& c, const std::string& name) {
    // The directory may remain from an earlier open() or run; create_directories() accepts that,
    // and opening the stream replaces the old file.
    const std::filesystem::path root =
        std::filesystem::path(TREL_BINARY_DIR) / "gate_fixtures" / name;
    std::filesystem::create_directories(root / "capcha");
    std::ofstream out(root / "capcha" / "capcha.xml");
    out << "<?xml version=\"1.0\"?>\n<ui>\n  <group id=\"background\"/>\n";
    for (const auto& [id, directions] : RULES) {
        out << "  <group id=\"" << id << "\" visible=\"false\"/>\n";
    }
    out << "</ui>\n<config>\n"
        << "  <int id=\"IdleTime\" value=\"" << c.idleTime << "\"/>\n"
        << "  <int id=\"RuleSecuenceLength\" value=\"" << c.length << "\"/>\n"
        << "  <int id=\"MaxRules\" value=\"" << c.maxRules << "\"/>\n";
    if (c.withMinDrag) out << "  <int id=\"MinDragDistance\" value=\"" << c.minDrag << "\"/>\n";
    out << "</config>\n";
    return root.string();
}

class CapchaTest : public ::testing::Test {
protected:
    // The gate as packaged: the app's own "capcha/capcha.xml".
    void openPackaged() {
        // Destroying the old scene first is essential: make_unique would otherwise build the new
        // scene before the old destructor resets the engine underneath it.
        world.reset();
        world = std::make_unique<GateTestScene>(
            std::vector<std::string>{std::string(TREL_SOURCE_DIR) + "/assets"});
        // Taken from the packaged file, so that swipeDirection() stays long enough when that value
        // changes.
        minDrag = CfgReader("capcha/capcha.xml", "").getInt("MinDragDistance");
    }

    void open(const GateConfig& config = GateConfig()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A directory named after the running test keeps tests that run in parallel from
        // overwriting each other's configuration.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name) {
            // A slash occurs in the names of parameterised tests and would split the name into
            // nested directories.
            if (ch == '/') ch = '_';
        }
        world.reset();  // its destructor resets the engine
        world =
            std::make_unique<GateTestScene>(std::vector<std::string>{writeGateRoot(config, name)});
        minDrag = config.minDrag;
    }

    // Seeds the random source so that the next gate shows `rule`.
    void seedFor(const std::string& rule) {
        // Tries seeds until a throwaway gate shows the wanted rule, then sets that seed again so
        // the next gate repeats the same draws. Nothing may use the drand48 family between this
        // call and creating the gate, and a second gate needs a new call. It must follow open(),
        // as MaxRules limits which rules can come up.
        for (long seed = 1; seed < 200; ++seed) {
            srand48(seed);
            engine::RefPtr<Capcha> probe = Capcha::create();
            if (shownRule(probe.get()) == rule) {
                srand48(seed);
                return;
            }
        }
        // FAIL only leaves this helper; the calling test goes on unless it checks the rule itself.
        FAIL() << "no seed shows " << rule;
    }

    // Finds the visible group among the four rule names and expects at most one. Returns an empty
    // string when none is shown.
    static std::string shownRule(Capcha* gate) {
        std::string shown;
        for (const auto& [id, directions] : RULES) {
            engine::Node* node = gate->findDescendantByName(id);
            EXPECT_NE(node, nullptr) << id;
            if (node && node->isVisible()) {
                EXPECT_EQ(shown, "") << "two rules shown";
                shown = id;
            }
        }
        return shown;
    }

    // Puts a gate on the screen with callbacks that count outcomes in the fixture, through either
    // overload of setup(). The returned pointer does not keep the gate alive, so it must not be
    // used once the gate has closed.
    Capcha* openGate(bool withCancel = true) {
        auto success = [this] { ++successes; };
        Capcha* gate = withCancel ? Capcha::setup(
                                        world->screen(), success, [this] { ++cancels; }, 4)
                                  : Capcha::setup(world->screen(), success, 4);
        EXPECT_EQ(gate->getParent(), world->screen());
        EXPECT_EQ(gate->getLocalZOrder(), 4);
        return gate;
    }

    // Looks for a gate among the screen's direct children. It tells whether one is present, not
    // whether it still reacts to touches.
    bool gateShown() const {
        for (engine::Node* child : world->screen()->getChildren()) {
            if (dynamic_cast<Capcha*>(child)) return true;
        }
        return false;
    }

    // Goes 30 points beyond the minimum, 80 points by default, so it clearly counts. `direction`
    // is -1 for left and +1 for right.
    void swipeDirection(int direction) { world->swipeBy(direction * (minDrag + 30.f), 12.f); }

    std::unique_ptr<GateTestScene> world;
    // Set by open() and openPackaged(); swipeDirection() depends on it.
    int minDrag = 0;
    // Opening another scene leaves the counters alone, so tests that loop over cases clear them
    // each time.
    int successes = 0;
    int cancels = 0;
};

// Other screens and the layout name these exactly.
TEST(CapchaNames, EventNamesRuleIdsAndDirections) {
    EXPECT_STREQ(Capcha::CLOSE_CAPCHA_EVENT, "CLOSE_CAPCHA_EVENT");
    EXPECT_STREQ(Capcha::CAPCHA_SUCCEED_EVENT, "CAPCHA_SUCCEED_EVENT");
    EXPECT_EQ(Capcha::LEFT_DIRECTION, -1);
    EXPECT_EQ(Capcha::RIGHT_DIRECTION, 1);
    const char* ids[] = {"1L1R", "1R1L", "2L", "2R"};
    // IDS and DIRECTIONS share an index, so reordering one without the other would pair a picture
    // with the wrong swipes.
    for (int i = 0; i < Capcha::RULE_COUNT; ++i) {
        EXPECT_STREQ(Capcha::IDS[i], ids[i]);
        const auto& expected = RULES.at(ids[i]);
        EXPECT_EQ(Capcha::DIRECTIONS[i][0], expected[0]) << ids[i];
        EXPECT_EQ(Capcha::DIRECTIONS[i][1], expected[1]) << ids[i];
    }
}

TEST_F(CapchaTest, EachRulePassesWithItsOwnSwipes) {
    for (const auto& [rule, directions] : RULES) {
        open();
        successes = cancels = 0;
        seedFor(rule);
        Capcha* gate = openGate();
        ASSERT_EQ(shownRule(gate), rule);
        swipeDirection(directions[0]);
        // One correct swipe must not be enough: the gate closes after the second.
        EXPECT_TRUE(gateShown()) << rule;
        swipeDirection(directions[1]);
        EXPECT_FALSE(gateShown()) << rule;
        EXPECT_EQ(successes, 1) << rule;
        EXPECT_EQ(cancels, 0) << rule;
    }
}

TEST_F(CapchaTest, WrongSwipeAtEitherStepFailsAtOnce) {
    struct Case {
        std::vector<int> swipes;
        int swipesBeforeClose;
    };
    // The rule is 2R. A left swipe is wrong at the first step, and right then left is wrong at the
    // second; each time the gate closes without waiting for further swipes.
    for (const Case& c : std::vector<Case>{{{-1}, 1}, {{+1, -1}, 2}}) {
        open();
        successes = cancels = 0;
        seedFor("2R");
        openGate();
        for (size_t i = 0; i < c.swipes.size(); ++i) {
            EXPECT_TRUE(gateShown());
            swipeDirection(c.swipes[i]);
        }
        EXPECT_FALSE(gateShown());
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(successes, 0);
    }
}

// The horizontal distance, truncated to whole points, must be longer than MinDragDistance.
TEST_F(CapchaTest, SwipeMustBeLongerThanTheMinimumDistance) {
    struct Case {
        float dx;
        bool counts;
    };
    // The lengths lie around the default minimum of 50, and the comparison is strict after
    // truncation.
    const std::vector<Case> cases = {
        {0.f, false},    // a tap
        {50.f, false},   // exactly MinDragDistance
        {50.9f, false},  // truncated to 50
        {51.f, true},   {300.f, true},
    };
    for (const Case& c : cases) {
        open();
        successes = cancels = 0;
        seedFor("2R");
        openGate();
        world->swipeBy(c.dx);
        EXPECT_EQ(gateShown(), c.counts) << "dx " << c.dx;
        // A swipe that is too short is not ignored; it fails the gate and runs the cancel
        // callback.
        EXPECT_EQ(cancels, c.counts ? 0 : 1) << "dx " << c.dx;
        if (c.counts) {
            // The rule is 2R, so the same swipe again completes it.
            world->swipeBy(c.dx);
            EXPECT_EQ(successes, 1) << "dx " << c.dx;
        }
    }
}

TEST_F(CapchaTest, TapFailsEveryRule) {
    for (const auto& [rule, directions] : RULES) {
        open();
        successes = cancels = 0;
        seedFor(rule);
        openGate();
        // A tap has no horizontal distance, so it can match neither direction whichever rule is
        // shown.
        world->tap({300.f, 300.f});
        EXPECT_FALSE(gateShown()) << rule;
        EXPECT_EQ(cancels, 1) << rule;
    }
}

TEST_F(CapchaTest, MostlyVerticalSwipeCountsByItsHorizontalPart) {
    open();
    seedFor("1L1R");
    openGate();
    // The 600 points upwards play no part; 60 to the left exceeds 50 and matches the first step of
    // 1L1R.
    world->swipe({600.f, 100.f}, {540.f, 700.f});  // 60 left, 600 up
    EXPECT_TRUE(gateShown());
    world->swipe({400.f, 700.f}, {440.f, 100.f});  // 40 right: too short
    EXPECT_FALSE(gateShown());
    EXPECT_EQ(cancels, 1);
}

TEST_F(CapchaTest, UntouchedGateClosesAfterTheIdleTimeAndRunsCancel) {
    open(GateConfig{.idleTime = 3});
    openGate();
    // Three seconds are 180 frames. The gate is still up after 178 and gone after 181, which
    // leaves room for rounding in the summed frame times.
    world->frames(3 * 60 - 2);
    EXPECT_TRUE(gateShown());
    EXPECT_EQ(cancels, 0);
    world->frames(3);
    EXPECT_FALSE(gateShown());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(successes, 0);
    // Five more seconds show that the timer fires once and does not repeat.
    world->frames(5 * 60);
    EXPECT_EQ(cancels, 1);
}

TEST_F(CapchaTest, CorrectSwipeRestartsTheIdleTimer) {
    open(GateConfig{.idleTime = 2});
    seedFor("2L");
    openGate();
    world->frames(2 * 60 - 10);
    swipeDirection(-1);          // 2 frames
    // By now 110 + 2 + 110 = 222 frames have passed, beyond the original 120, but only about 110
    // since the swipe restarted the timer.
    world->frames(2 * 60 - 10);  // far past the first deadline
    EXPECT_TRUE(gateShown());
    swipeDirection(-1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(CapchaTest, IdleTimerStillRunsOutAfterACorrectSwipe) {
    open(GateConfig{.idleTime = 2});
    seedFor("2L");
    openGate();
    swipeDirection(-1);
    // The restarted timer gets its full 120 frames and two more; a half-finished rule does not
    // keep the gate open.
    world->frames(2 * 60 + 2);
    EXPECT_FALSE(gateShown());
    EXPECT_EQ(cancels, 1);
}

TEST_F(CapchaTest, TimeOutWithoutCancelCallbackOnlyRemovesTheGate) {
    open(GateConfig{.idleTime = 1});
    openGate(false);
    // One second is 60 frames. The overload without a cancel callback has to cope with a time-out
    // as well.
    world->frames(62);
    EXPECT_FALSE(gateShown());
    EXPECT_EQ(successes, 0);
}

TEST_F(CapchaTest, SingleSwipeRuleLengthPassesAfterOneSwipe) {
    open(GateConfig{.length = 1});
    seedFor("1R1L");
    openGate();
    // With a length of 1 only the first direction of 1R1L is asked for, so a single right swipe
    // passes.
    swipeDirection(+1);
    EXPECT_FALSE(gateShown());
    EXPECT_EQ(successes, 1);
}

TEST_F(CapchaTest, NothingUnderTheGateReceivesTouches) {
    open();
    int below = 0;
    world->countTouchesOnScreen(below);
    world->tap({100.f, 100.f});
    ASSERT_EQ(below, 1);  // the screen gets touches while no gate is up

    seedFor("2R");
    openGate();
    swipeDirection(+1);
    world->tap({100.f, 100.f});  // fails the gate
    // Neither the swipe nor the tap that closed the gate reached the screen; the next tap does,
    // now that the gate is gone.
    EXPECT_EQ(below, 1);
    EXPECT_FALSE(gateShown());
    world->tap({100.f, 100.f});
    EXPECT_EQ(below, 2);
}

// A bare gate (no setup) reports through the two events only; once passed it ignores touches.
TEST_F(CapchaTest, TouchesAfterSuccessAreIgnored) {
    open();
    std::vector<std::string> events;
    auto* dispatcher = world->screen()->getEventDispatcher();
    dispatcher->addCustomEventListener(
        Capcha::CLOSE_CAPCHA_EVENT, [&events](engine::EventCustom*) { events.push_back("close"); });
    dispatcher->addCustomEventListener(
        Capcha::CAPCHA_SUCCEED_EVENT,
        [&events](engine::EventCustom*) { events.push_back("succeed"); });
    seedFor("2R");
    // Added directly, without setup(), so no success or cancel callbacks are attached and the
    // test's own listeners record what the gate sends.
    world->screen()->addChild(Capcha::create(), 4);
    swipeDirection(+1);
    swipeDirection(+1);
    EXPECT_EQ(events, std::vector<std::string>{"succeed"});
    swipeDirection(-1);
    world->tap({10.f, 10.f});
    world->frames(10 * 60);  // the idle timer was cancelled too
    EXPECT_EQ(events, std::vector<std::string>{"succeed"});
    // Passing does not take a bare gate off the screen; it stays there, inert.
    EXPECT_TRUE(gateShown());
}

TEST_F(CapchaTest, TwoMaxRulesShowOnlyTheFirstTwoRules) {
    open(GateConfig{.maxRules = 2});
    std::set<std::string> seen;
    // Sixty seeds give each permitted rule ample chance to come up, so the set shows both what can
    // appear and what cannot.
    for (long seed = 1; seed <= 60; ++seed) {
        srand48(seed);
        engine::RefPtr<Capcha> gate = Capcha::create();
        seen.insert(shownRule(gate.get()));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"1L1R", "1R1L"}));
}

TEST_F(CapchaTest, OutOfRangeCountsAreBroughtIntoRange) {
    struct Case {
        int maxRules;
        int length;
        std::set<std::string> rules;
        int swipesToPass;
    };
    // MaxRules is kept within 1 to 4 and the length within 1 to 2: 9 becomes 4, 0 and -3 become 1,
    // a length of 5 becomes 2 and 0 becomes 1.
    const std::vector<Case> cases = {
        {9, 2, {"1L1R", "1R1L", "2L", "2R"}, 2},
        {0, 5, {"1L1R"}, 2},
        {-3, 0, {"1L1R"}, 1},
    };
    for (const Case& c : cases) {
        open(GateConfig{.length = c.length, .maxRules = c.maxRules});
        std::set<std::string> seen;
        for (long seed = 1; seed <= 60; ++seed) {
            srand48(seed);
            engine::RefPtr<Capcha> gate = Capcha::create();
            seen.insert(shownRule(gate.get()));
        }
        EXPECT_EQ(seen, c.rules) << "MaxRules " << c.maxRules;
        successes = cancels = 0;
        // 1L1R is the first rule and therefore available in each case, even with MaxRules at 1.
        seedFor("1L1R");
        openGate();
        swipeDirection(-1);
        if (c.swipesToPass == 2) swipeDirection(+1);
        EXPECT_EQ(successes, 1) << "RuleSecuenceLength " << c.length;
    }
}

TEST_F(CapchaTest, MissingConfigurationKeyRaisesTheReaderMessage) {
    open(GateConfig{.withMinDrag = false});
    try {
        Capcha::create();
        // Reached only if create() does not throw. The failure is recorded without an exception,
        // so the handler below does not swallow it.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Int MinDragDistance not found");
    }
    EXPECT_FALSE(gateShown());
}

// After either outcome the gate leaves no listener: a stray event reaches no callback, and the
// next gate (one at a time, as the home screen's exit question keeps it) works on its own.
TEST_F(CapchaTest, ClosedGateLeavesNoListenersAndTheNextGateWorksAlone) {
    open(GateConfig{.idleTime = 1});
    openGate();
    world->frames(65);
    ASSERT_EQ(cancels, 1);
    auto* dispatcher = world->screen()->getEventDispatcher();
    // Sent by hand after the gate has closed: a listener left behind would raise one of the
    // counters.
    dispatcher->dispatchCustomEvent(Capcha::CLOSE_CAPCHA_EVENT);
    dispatcher->dispatchCustomEvent(Capcha::CAPCHA_SUCCEED_EVENT);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(successes, 0);

    seedFor("1R1L");
    openGate();
    swipeDirection(+1);
    swipeDirection(-1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(cancels, 1);
    // The same check after a success, where a leftover listener would count a second one.
    dispatcher->dispatchCustomEvent(Capcha::CAPCHA_SUCCEED_EVENT);
    EXPECT_EQ(successes, 1);
}

// The home screen can show its grown-ups gate and, through the back key, its exit gate at the
// same time: each gate's outcome ends that gate only, and the other keeps working.
TEST_F(CapchaTest, TwoGatesAtOnceEachEndOnTheirOwn) {
    open(GateConfig{.idleTime = 4});
    int exitSuccesses = 0, exitCancels = 0;
    seedFor("2R");
    Capcha* parents = openGate();  // the grown-ups gate, below
    // Held by a RefPtr so that its parent can still be checked after the gate has been removed.
    // Its rule is not seeded, because a tap fails whichever one it shows.
    engine::RefPtr<Capcha> exit = Capcha::setup(
        world->screen(), [&] { ++exitSuccesses; }, [&] { ++exitCancels; }, 4);
    ASSERT_EQ(world->screen()->getChildrenCount(), 2u);

    world->tap({300.f, 300.f});  // the exit gate is on top: it takes the tap and fails
    EXPECT_EQ(exitCancels, 1);
    EXPECT_EQ(exit->getParent(), nullptr);
    EXPECT_EQ(parents->getParent(), world->screen());
    EXPECT_EQ(cancels + successes, 0);

    // With the upper gate gone, the swipes reach the lower one, which still waits for its first
    // step.
    swipeDirection(+1);
    swipeDirection(+1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(exitSuccesses, 0);
    EXPECT_FALSE(gateShown());
}

TEST_F(CapchaTest, TimeOutOfTheLowerGateLeavesTheUpperOneWorking) {
    open(GateConfig{.idleTime = 2});
    int exitCancels = 0;
    openGate();
    world->frames(60);
    seedFor("1L1R");
    Capcha* exit = Capcha::setup(
        world->screen(), [] {}, [&] { ++exitCancels; }, 4);
    // The first gate has now had 122 frames of its 120, the second only 62. After 60 more the
    // second has had 122 and ends as well.
    world->frames(62);  // the first gate's two seconds are over
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(exit->getParent(), world->screen());
    EXPECT_EQ(exitCancels, 0);
    world->frames(60);
    EXPECT_EQ(exitCancels, 1);
    EXPECT_FALSE(gateShown());
}

// A gate that goes away with its screen (say the back key changed screens while it was up)
// must not be reached by a later gate's events.
TEST_F(CapchaTest, GateRemovedWithItsScreenIsNotReachedByTheNextGate) {
    open();
    int oldSuccesses = 0, oldCancels = 0;
    engine::RefPtr<engine::Layer> oldScreen = engine::Layer::create();
    world->scene()->addChild(oldScreen.get());
    Capcha::setup(
        oldScreen.get(), [&] { ++oldSuccesses; }, [&] { ++oldCancels; }, 4);
    // Takes the old screen away with its gate still open, so neither callback had run. Dropping
    // the last reference and drawing a frame lets the removal finish before the next gate opens.
    world->scene()->removeChild(oldScreen.get(), true);
    oldScreen.reset();
    world->frames(1);

    seedFor("2L");
    openGate();
    swipeDirection(-1);
    swipeDirection(-1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(oldSuccesses, 0);
    EXPECT_EQ(oldCancels, 0);
}

// The packaged layout has the four rule pictures, hidden until drawn, and a configuration the
// gate accepts; a grown-up following the picture passes.
TEST_F(CapchaTest, PackagedGatePassesWithTheSwipesOfItsPicture) {
    for (const auto& [rule, directions] : RULES) {
        openPackaged();
        successes = cancels = 0;
        seedFor(rule);
        openGate();
        world->swipeBy(static_cast<float>(directions[0] * minDrag));  // exactly the minimum: a tap
        EXPECT_EQ(cancels, 1) << rule;
        // The first gate used up the seeded draws, so the source is seeded again for the second.
        seedFor(rule);
        openGate();
        swipeDirection(directions[0]);
        swipeDirection(directions[1]);
        EXPECT_EQ(successes, 1) << rule;
        EXPECT_FALSE(gateShown()) << rule;
    }
}

}  // namespace
