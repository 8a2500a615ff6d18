#pragma once
// The parental gate. Before a grown-ups feature opens it shows one of four pictures, each
// asking for a sequence of horizontal swipes ("1L1R": left then right, "1R1L", "2L", "2R").
// A swipe counts by its horizontal part only and must be longer than "MinDragDistance"
// points; a tap, a short or wrong swipe, or "IdleTime" seconds without a correct swipe (the
// timer restarts after each correct one) fail the gate. While shown it swallows every touch,
// so nothing below it reacts.
//
// The outcome is reported through two custom events, CAPCHA_SUCCEED_EVENT and
// CLOSE_CAPCHA_EVENT, sent with the gate as user data; setup() turns the ones of its gate (and
// any sent without a gate) into the caller's callbacks after removing the gate. Two gates up
// at once (a screen's gate and the back key's) therefore each end on their own.
//
// "capcha/capcha.xml" is both the layout (a `ui` element holding, among its pictures, one
// hidden node per rule with the rule's name as id) and the configuration (a `config` element
// with the ints "IdleTime" (seconds), "RuleSecuenceLength" (1..2), "MaxRules" (1..4, the
// first that many rules may be drawn) and "MinDragDistance" (points)). Layout and
// configuration errors propagate as raised by the builder and CfgReader. A count outside its
// range is brought into it, with a warning line.
//
// The rule is drawn with lrand48(), so seeding it (srand48) makes the gate reproducible.

#include <array>
#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/events/EventListener.h"
#include "engine/scene/Scene.h"

namespace engine {
class Touch;
}
class UiBuilder;

class Capcha : public engine::Layer {
public:
    using Callback = std::function<void()>;

    static constexpr int LEFT_DIRECTION = -1;
    static constexpr int RIGHT_DIRECTION = 1;
    static constexpr int RULE_COUNT = 4;
    /// Layout node id of each rule's picture.
    static const std::array<const char*, RULE_COUNT> IDS;
    /// The two swipe directions of each rule.
    static const std::array<std::array<int, 2>, RULE_COUNT> DIRECTIONS;
    static constexpr const char* CLOSE_CAPCHA_EVENT = "CLOSE_CAPCHA_EVENT";
    static constexpr const char* CAPCHA_SUCCEED_EVENT = "CAPCHA_SUCCEED_EVENT";

    /// Shows a new gate on `parent` at z-order `z`. When the gate is passed it is removed and
    /// `onSuccess` runs; when it fails it is removed and `onCancel` runs (when given). Answers
    /// the gate (owned by `parent`).
    static Capcha* setup(engine::Node* parent, Callback onSuccess, Callback onCancel, int z);
    static Capcha* setup(engine::Node* parent, Callback onSuccess, int z);
    /// A gate with its rule drawn and its idle timer set; autoreleased, reports only events.
    static Capcha* create();

    /// Removes the outcome listeners that setup() added for this gate, then removes the gate
    /// from `parent` with clean-up (the gate itself stays alive until the frame ends).
    void close(engine::Node* parent);
    /// Fails the gate: dispatches CLOSE_CAPCHA_EVENT (user data: this gate). `dt` is not used.
    void timesUp(float dt);
    /// Dispatches CAPCHA_SUCCEED_EVENT (user data: this gate).
    void capchaSucceed();

    /// Shows the note that passing this gate leaves the app (the exit gate's layout node
    /// "exitNote").
    void showExitNote();

    bool init() override;
    /// Also drops the outcome listeners of setup(), so a gate that goes away with its screen
    /// (without being closed) leaves no listener behind that would reach it later.
    void cleanup() override;

private:
    friend struct engine::Factory;
    Capcha() = default;
    ~Capcha() override;
    void removeOutcomeListeners();
    void readConfig();
    void initRule();
    void initListener();
    void startIdleTimer();
    void onTouchEnded(engine::Touch* touch);

    engine::Vec2 touchStart;
    std::array<int, 2> expectedDirections{};
    int stepIndex = 0;
    bool done = false;
    int idleTime = 0;
    int ruleSequenceLength = 0;
    int maxRules = 0;
    int minDragDistance = 0;
    UiBuilder* builder = nullptr;                                 // our child
    engine::RefPtr<engine::EventListenerCustom> closeListener;    // set by setup()
    engine::RefPtr<engine::EventListenerCustom> succeedListener;  // set by setup()
};
