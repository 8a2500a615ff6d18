/*
 * Runs a gate from a randomly drawn swipe rule to an outcome event. init() loads the layout and
 * limits, draws the rule and arms the idle timer; each finished touch is then compared with the
 * next expected direction. A bad swipe and the idle timer both end in timesUp(), a completed
 * sequence in capchaSucceed(). Neither removes the gate: the listeners added by setup() close it
 * and run the caller's callback, so a gate made with create() alone stays up until its owner acts
 * on the event.
 */
#include "Classes/ui/Capcha.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Classes/system/CfgReader.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"

namespace {
constexpr const char* FILE_NAME = "capcha/capcha.xml";
constexpr const char* TIMER_KEY = "timesUp";

// An outcome event concerns the gate that sent it; one without a sender concerns every gate.
bool isFor(const engine::EventCustom* event, const Capcha* gate) {
    return event->getUserData() == nullptr || event->getUserData() == gate;
}

int clampCount(const char* key, int value, int low, int high) {
    if (value >= low && value <= high) return value;
    ENGINE_LOGW("Capcha", "%s %d outside %d..%d in %s", key, value, low, high, FILE_NAME);
    return std::clamp(value, low, high);
}
}  // namespace

// IDS and DIRECTIONS share one index, so entry i of both must describe the same rule: "1R1L" is 1
// in each.
const std::array<const char*, Capcha::RULE_COUNT> Capcha::IDS = {"1L1R", "1R1L", "2L", "2R"};
const std::array<std::array<int, 2>, Capcha::RULE_COUNT> Capcha::DIRECTIONS = {{
    {LEFT_DIRECTION, RIGHT_DIRECTION},
    {RIGHT_DIRECTION, LEFT_DIRECTION},
    {LEFT_DIRECTION, LEFT_DIRECTION},
    {RIGHT_DIRECTION, RIGHT_DIRECTION},
}};

Capcha* Capcha::setup(engine::Node* parent, Callback onSuccess, int z) {
    return setup(parent, std::move(onSuccess), nullptr, z);
}

Capcha* Capcha::setup(engine::Node* parent, Callback onSuccess, Callback onCancel, int z) {
    Capcha* gate = create();
    engine::EventDispatcher* dispatcher = gate->getEventDispatcher();
    // The lambda holds plain pointers to the gate and its parent, so it must not outlive them.
    // That is why close(), cleanup() and the destructor all remove the listeners.
    gate->closeListener = engine::EventListenerCustom::create(
        CLOSE_CAPCHA_EVENT, [gate, parent, onCancel](engine::EventCustom* event) {
            if (!isFor(event, gate)) return;
            const Callback cancel = onCancel;  // the listener goes away in close()
            gate->close(parent);
            if (cancel) cancel();
        });
    dispatcher->addEventListenerWithFixedPriority(gate->closeListener.get(), 1);
    gate->succeedListener = engine::EventListenerCustom::create(
        CAPCHA_SUCCEED_EVENT, [gate, parent, onSuccess](engine::EventCustom* event) {
            if (!isFor(event, gate)) return;
            const Callback success = onSuccess;
            gate->close(parent);
            if (success) success();
        });
    dispatcher->addEventListenerWithFixedPriority(gate->succeedListener.get(), 2);
    parent->addChild(gate, z);
    return gate;
}

Capcha* Capcha::create() {
    return engine::create<Capcha>();
}

bool Capcha::init() {
    if (!Layer::init()) return false;
    builder = UiBuilder::create(FILE_NAME, "");
    addChild(builder);
    // The order matters: drawing the rule needs maxRules and the builder's nodes, and the timer
    // needs idleTime.
    readConfig();
    initRule();
    startIdleTimer();
    initListener();
    return true;
}

void Capcha::readConfig() {
    const CfgReader config(FILE_NAME, "");
    idleTime = config.getInt("IdleTime");
    // Each rule has two directions, so a longer sequence would read past expectedDirections; a
    // configured 3 becomes 2. With length 1 only the first direction is asked for, and "1L1R" and
    // "2L" both pass on one left swipe.
    ruleSequenceLength =
        clampCount("RuleSecuenceLength", config.getInt("RuleSecuenceLength"), 1, 2);
    // The lower bound keeps the modulo in initRule() from dividing by zero, the upper one keeps
    // its index inside IDS and DIRECTIONS.
    maxRules = clampCount("MaxRules", config.getInt("MaxRules"), 1, RULE_COUNT);
    minDragDistance = config.getInt("MinDragDistance");
}

void Capcha::initRule() {
    const int index = static_cast<int>(lrand48() % maxRules);
    if (engine::Node* picture = builder->getNodeById(IDS[index])) {
        picture->setVisible(true);
    } else {
        // The rule stays in force without its picture; the gate then expects swipes it does not
        // show.
        ENGINE_LOGE("Capcha", "%s has no node \"%s\"", FILE_NAME, IDS[index]);
    }
    expectedDirections = DIRECTIONS[index];
}

void Capcha::startIdleTimer() {
    // Dropping the pending timer first makes each restart wait the full idleTime again.
    unschedule(TIMER_KEY);
    scheduleOnce([this](float dt) { timesUp(dt); }, static_cast<float>(idleTime), TIMER_KEY);
}

void Capcha::initListener() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        touchStart = convertTouchToNodeSpace(touch);
        // Claiming every touch is what brings its end to onTouchEnded(), so even a plain tap gets
        // judged.
        return true;
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { onTouchEnded(touch); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void Capcha::onTouchEnded(engine::Touch* touch) {
    // After success stepIndex may be 2, one past the last direction, so later touches must not
    // reach the comparison below.
    if (done) return;
    // Truncation and the strict comparisons make the limit exclusive: with a minimum of 50, a
    // swipe of 50.9 points becomes 50 and is too short, while 51 counts.
    const int dx = static_cast<int>(std::trunc(convertTouchToNodeSpace(touch).x - touchStart.x));
    int direction = 0;
    if (dx > minDragDistance) direction = RIGHT_DIRECTION;
    if (dx < -minDragDistance) direction = LEFT_DIRECTION;
    // A tap or short swipe leaves direction at 0, which matches neither -1 nor 1 and so fails like
    // a wrong swipe.
    if (direction != expectedDirections[stepIndex]) {
        timesUp(0.f);
        return;
    }
    ++stepIndex;
    startIdleTimer();
    if (stepIndex == ruleSequenceLength) {
        done = true;
        // The restart above also ran for the last step. Without this, a gate still up after its
        // success would later report a failure as well.
        unschedule(TIMER_KEY);
        capchaSucceed();
    }
}

void Capcha::timesUp(float) {
    getEventDispatcher()->dispatchCustomEvent(CLOSE_CAPCHA_EVENT, this);
}

void Capcha::capchaSucceed() {
    getEventDispatcher()->dispatchCustomEvent(CAPCHA_SUCCEED_EVENT, this);
}

Capcha::~Capcha() {
    removeOutcomeListeners();
}

void Capcha::cleanup() {
    removeOutcomeListeners();
    Layer::cleanup();
}

// May run several times for one gate, from close(), cleanup() and the destructor; the registration
// check turns repeats into no-ops. Both pointers are null when the gate did not come from setup().
void Capcha::removeOutcomeListeners() {
    for (auto* listener : {closeListener.get(), succeedListener.get()}) {
        if (listener && listener->isRegistered())
            getEventDispatcher()->removeEventListener(listener);
    }
}

void Capcha::close(engine::Node* parent) {
    removeOutcomeListeners();
    // Closing happens inside our own touch handler or timer: stay alive until the frame ends.
    retain();
    // Balances the retain() above by leaving that reference to the autorelease pool.
    autorelease();
    parent->removeChild(this, true);
}

void Capcha::showExitNote() {
    if (engine::Node* note = builder->getNodeById("exitNote")) note->setVisible(true);
}
