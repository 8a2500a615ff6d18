/*
 * Drives the scene graph one frame at a time from state held in a single Impl. Input of any kind
 * lands in a mutex-guarded list, which deliverInput() swaps out on the main thread, converts and
 * dispatches. drawFrame() then advances timers and actions, lets swapScene() carry out a
 * replacement noted in `pending`, and draws. The manager itself makes scenes enter or leave only
 * in swapScene() and reset(), so a replaceScene() made inside a callback takes effect later. The
 * geometry functions compute from the frame size and design height on each call, with nothing
 * cached.
 */
#include "engine/scene/SceneManager.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/base/Assert.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/scene/TransitionScene.h"

namespace engine {
namespace {

// Touches wait as they came (frame pixels from a platform, or world points from a script)
// and are converted when delivered, on the main thread, with the geometry of that frame: a
// platform thread that queues them reads nothing the main thread changes.
struct QueuedInput {
    // The first five kinds stand in the same order as TakenInput::Kind, because takeQueuedInput()
    // converts by number: TouchUp is 2 in both. Custom stays last, having no counterpart there.
    enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, Key, Custom };
    Kind kind = Kind::Key;
    int id = 0;
    Vec2 at;  // frame pixels (origin top left) or world design units
    bool inPixels = false;
    KeyCode code = KeyCode::None;
    bool pressed = false;
    std::string name;
    // Only the pointer is held, so what it points to has to live until the event is dispatched.
    void* userData = nullptr;
};

}  // namespace

struct SceneManager::Impl {
    Scheduler scheduler;
    ActionManager actionManager;
    EventDispatcher dispatcher;

    RefPtr<Scene> running;
    RefPtr<Scene> pending;

    Size frameSize{1024.f, 768.f};
    float designHeight = 768.f;
    float contentScaleFactor = 1.f;
    double animationInterval = 1.0 / 60.0;
    bool animating = true;
    FrameRenderer* renderer = nullptr;
    uint64_t totalFrames = 0;
    double totalTime = 0.0;

    // Guards `input` alone. The rest of the state, `touches` included, has no lock and belongs to
    // the main thread.
    std::mutex inputMutex;
    std::vector<QueuedInput> input;
    std::map<int, RefPtr<Touch>> touches;  // fingers down, by id

    void queue(QueuedInput event) {
        std::lock_guard<std::mutex> lock(inputMutex);
        input.push_back(std::move(event));
    }
    void deliverInput();
    void dispatchTouch(EventTouch::Phase phase, Touch* touch) {
        EventTouch event(phase, {touch});
        dispatcher.dispatchEvent(&event);
    }
    void swapScene();
};

// Takes the whole batch under the lock and dispatches without it: a listener that queues input
// would otherwise lock the same non-recursive mutex twice. What listeners queue meanwhile waits
// for the next delivery.
void SceneManager::Impl::deliverInput() {
    std::vector<QueuedInput> events;
    {
        std::lock_guard<std::mutex> lock(inputMutex);
        events.swap(input);
    }
    using Kind = QueuedInput::Kind;
    const SceneManager& manager = SceneManager::getInstance();
    for (const QueuedInput& e : events) {
        Vec2 world, view;  // view: design units from the top left, y down
        // With a 2048 × 1536 frame and design height 768 the scale is 0.5: pixel (100, 200) gives
        // world (50, 668) and view (50, 100). The geometry is read per event, so a listener that
        // changes the frame size affects the events after it.
        if (e.inPixels) {
            world = manager.convertFramePointToWorld(e.at);
            view = e.at * manager.getDesignScale();
        } else {
            const Vec2 origin = manager.getVisibleOrigin();
            world = e.at;
            view = {e.at.x - origin.x, manager.getVisibleSize().height - (e.at.y - origin.y)};
        }
        switch (e.kind) {
            case Kind::TouchDown: {
                // A finger that goes down again without having gone up: the old touch is over.
                if (auto old = touches.find(e.id); old != touches.end()) {
                    // The local reference keeps the touch alive once the map lets go of it.
                    // Erasing comes before the dispatch because a listener may change the map, for
                    // instance through reset(), and `old` would no longer be valid.
                    RefPtr<Touch> touch = old->second;
                    touches.erase(old);
                    dispatchTouch(EventTouch::Phase::Cancelled, touch);
                }
                RefPtr<Touch> touch(Touch::create(e.id, world, view));
                touches[e.id] = touch;
                dispatchTouch(EventTouch::Phase::Began, touch);
                break;
            }
            case Kind::TouchMove:
            case Kind::TouchUp:
            case Kind::TouchCancel: {
                auto it = touches.find(e.id);
                if (it == touches.end()) break;  // never went down
                RefPtr<Touch> touch = it->second;
                // Moved before the phase is chosen, so Ended and Cancelled also carry the final
                // position.
                touch->moveTo(world, view);
                if (e.kind == Kind::TouchMove) {
                    dispatchTouch(EventTouch::Phase::Moved, touch);
                } else {
                    touches.erase(it);
                    dispatchTouch(e.kind == Kind::TouchUp ? EventTouch::Phase::Ended
                                                          : EventTouch::Phase::Cancelled,
                                  touch);
                }
                break;
            }
            case Kind::Key: {
                EventKeyboard event(e.code, e.pressed);
                dispatcher.dispatchEvent(&event);
                break;
            }
            case Kind::Custom:
                dispatcher.dispatchCustomEvent(e.name, e.userData);
                break;
        }
    }
}

// Plain scene to plain scene: the old one gets onExitTransitionDidStart, onExit and cleanup, then
// the new one onEnter and onEnterTransitionDidFinish. Plain scene to transition: only the
// transition's onEnter is called here, and the old scene lives on as its outgoing scene.
// Transition to its own incoming scene: the transition exits and is cleaned up, and the incoming
// scene gets no second onEnter.
void SceneManager::Impl::swapScene() {
    // Taken before any callback runs: a replaceScene() from onExit or onEnter is a new request,
    // kept for a later swap.
    RefPtr<Scene> next = std::move(pending);
    RefPtr<Scene> old = running;
    auto* oldTransition = dynamic_cast<TransitionScene*>(old.get());
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(next.get()) != nullptr;
    // The incoming scene of a finished transition is already running.
    const bool alreadyEntered = oldTransition && oldTransition->getInScene() == next.get();
    // The new scene counts as running before the old one leaves: a transition that leaves
    // checks whether its incoming scene is the one taking over.
    running = next;
    dispatcher.setRunningScene(next);
    // A transition takes the running scene over as its outgoing scene; otherwise it leaves.
    if (old && !nextIsTransition) {
        if (!oldTransition) old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    if (!alreadyEntered) {
        next->onEnter();
        if (!nextIsTransition) next->onEnterTransitionDidFinish();
    }
    // `old` is released here (a transition keeps its outgoing scene until it is gone).
}

SceneManager& SceneManager::getInstance() {
    // Never destroyed: nodes held by statics may still be released during exit.
    static SceneManager* instance = new SceneManager;
    return *instance;
}

SceneManager::SceneManager() : _impl(std::make_unique<Impl>()) {}
SceneManager::~SceneManager() = default;

Scheduler* SceneManager::getScheduler() const {
    return &_impl->scheduler;
}
ActionManager* SceneManager::getActionManager() const {
    return &_impl->actionManager;
}
EventDispatcher* SceneManager::getEventDispatcher() const {
    return &_impl->dispatcher;
}

// --- Scenes ---------------------------------------------------------------------------------

void SceneManager::runWithScene(Scene* scene) {
    ENGINE_ASSERT(scene, "SceneManager::runWithScene: null scene");
    ENGINE_ASSERT(!_impl->running, "SceneManager::runWithScene: a scene is already running");
    // Goes through `pending` so that the first scene takes the same path as later ones. With no
    // old scene only the entering half runs, and it is done before this call returns.
    _impl->pending = scene;
    _impl->swapScene();
}

void SceneManager::replaceScene(Scene* scene) {
    ENGINE_ASSERT(scene, "SceneManager::replaceScene: null scene");
    // Asking for the scene that runs already cancels a pending change and changes nothing.
    _impl->pending = scene == _impl->running.get() ? nullptr : scene;
}

Scene* SceneManager::getRunningScene() const {
    return _impl->running.get();
}

// The scene leaves first, and whatever its exit callbacks add, a pending scene included, is
// dropped by the steps after. Frame size, design height, content scale, animation interval and
// renderer keep their values.
void SceneManager::reset() {
    if (RefPtr<Scene> scene = std::move(_impl->running)) {
        _impl->dispatcher.setRunningScene(nullptr);
        scene->onExit();
        scene->cleanup();
    }
    _impl->pending = nullptr;
    _impl->actionManager.removeAllActions();
    _impl->scheduler.unscheduleAll();
    _impl->dispatcher.removeAllEventListeners();
    // A transition switches input off while it runs, and a reset may come in the middle of one.
    _impl->dispatcher.setInputEnabled(true);
    {
        std::lock_guard<std::mutex> lock(_impl->inputMutex);
        _impl->input.clear();
    }
    _impl->touches.clear();
    AutoreleasePool::getInstance().clear();
    _impl->animating = true;
    _impl->totalFrames = 0;
    _impl->totalTime = 0.0;
}

// --- Geometry -------------------------------------------------------------------------------

void SceneManager::setFrameSize(const Size& pixels) {
    // The height is a divisor in getVisibleSize() and getDesignScale().
    ENGINE_ASSERT(pixels.width > 0.f && pixels.height > 0.f, "SceneManager: empty frame size");
    _impl->frameSize = pixels;
}

const Size& SceneManager::getFrameSize() const {
    return _impl->frameSize;
}

void SceneManager::setDesignHeight(float height) {
    ENGINE_ASSERT(height > 0.f, "SceneManager: design height must be positive");
    _impl->designHeight = height;
}

// Rounds up so that the visible width covers the whole frame: 1334 × 750 at design height 768
// gives 1366.016, so 1367, while 2048 × 1536 gives exactly 1024.
Size SceneManager::getVisibleSize() const {
    // In double precision: exact quotients such as 2048 × 768 / 1536 must not round up.
    const double width = std::ceil(static_cast<double>(_impl->frameSize.width) *
                                   _impl->designHeight / _impl->frameSize.height);
    return {static_cast<float>(width), _impl->designHeight};
}

Vec2 SceneManager::getVisibleOrigin() const {
    return {};
}

float SceneManager::getDesignScale() const {
    return _impl->designHeight / _impl->frameSize.height;
}

// Only stored here: none of the conversions in this class use it.
void SceneManager::setContentScaleFactor(float factor) {
    _impl->contentScaleFactor = factor;
}
float SceneManager::getContentScaleFactor() const {
    return _impl->contentScaleFactor;
}

// Flips y about the frame height before scaling: in a 2048 × 1536 frame at design height 768,
// pixel (0, 0) becomes (0, 768) and (2048, 1536) becomes (1024, 0).
Vec2 SceneManager::convertFramePointToWorld(const Vec2& pixel) const {
    const float scale = getDesignScale();
    const Vec2 origin = getVisibleOrigin();
    return {origin.x + pixel.x * scale, origin.y + (_impl->frameSize.height - pixel.y) * scale};
}

// Undoes the steps in reverse, scale first and then the flip: in that same frame, world (50, 668)
// gives y = 1536 − 1336, so pixel (100, 200).
Vec2 SceneManager::convertWorldToFramePoint(const Vec2& world) const {
    const float scale = getDesignScale();
    const Vec2 origin = getVisibleOrigin();
    return {(world.x - origin.x) / scale, _impl->frameSize.height - (world.y - origin.y) / scale};
}

// --- Frames ---------------------------------------------------------------------------------

void SceneManager::setAnimationInterval(double seconds) {
    _impl->animationInterval = seconds;
}
double SceneManager::getAnimationInterval() const {
    return _impl->animationInterval;
}
// drawFrame() reads the flag once, after the main-thread queue: a stop from a queued function
// skips that same frame, while one from a listener, timer or action lets the current frame finish.
void SceneManager::stopAnimation() {
    _impl->animating = false;
}
void SceneManager::startAnimation() {
    _impl->animating = true;
}
bool SceneManager::isAnimating() const {
    return _impl->animating;
}
void SceneManager::setFrameRenderer(FrameRenderer* renderer) {
    _impl->renderer = renderer;
}
FrameRenderer* SceneManager::getFrameRenderer() const {
    return _impl->renderer;
}

void SceneManager::drawFrame(float dt) {
    // Runs before the check of `animating`, so a queued function can call startAnimation() and
    // have this very frame run.
    _impl->scheduler.runFunctionsInMainThread();
    if (_impl->animating) {
        _impl->deliverInput();
        _impl->scheduler.update(dt);
        _impl->actionManager.update(dt);
        // After the actions, since a transition finishes from its last action, and before drawing,
        // so that this frame already shows the new scene. There is at most one swap per frame.
        if (_impl->pending) _impl->swapScene();
        if (_impl->renderer) _impl->renderer->renderFrame(_impl->running.get());
        ++_impl->totalFrames;
        _impl->totalTime += dt;
    }
    // Comes last so that autoreleased objects outlast the drawing, and runs while stopped too, for
    // what the main-thread functions left in the pool.
    AutoreleasePool::getInstance().clear();
}

void SceneManager::deliverQueuedInput() {
    if (_impl->animating) _impl->deliverInput();
}

uint64_t SceneManager::getTotalFrames() const {
    return _impl->totalFrames;
}
double SceneManager::getTotalTime() const {
    return _impl->totalTime;
}

// --- Input ----------------------------------------------------------------------------------

namespace {

QueuedInput touchAtPixel(QueuedInput::Kind kind, int id, Vec2 pixel) {
    QueuedInput e;
    e.kind = kind;
    e.id = id;
    e.at = pixel;
    e.inPixels = true;
    return e;
}

// The point is stored unconverted; deliverInput() and takeQueuedInput() go by the flag.
QueuedInput touchAtWorld(QueuedInput::Kind kind, int id, Vec2 world) {
    QueuedInput e = touchAtPixel(kind, id, world);
    e.inPixels = false;
    return e;
}

}  // namespace

void SceneManager::queueTouchDown(int id, const Vec2& pixel) {
    _impl->queue(touchAtPixel(QueuedInput::Kind::TouchDown, id, pixel));
}

void SceneManager::queueTouchMove(int id, const Vec2& pixel) {
    _impl->queue(touchAtPixel(QueuedInput::Kind::TouchMove, id, pixel));
}

void SceneManager::queueTouchUp(int id, const Vec2& pixel) {
    _impl->queue(touchAtPixel(QueuedInput::Kind::TouchUp, id, pixel));
}

void SceneManager::queueTouchCancel(int id, const Vec2& pixel) {
    _impl->queue(touchAtPixel(QueuedInput::Kind::TouchCancel, id, pixel));
}

void SceneManager::queueKey(KeyCode code, bool pressed) {
    QueuedInput e;
    e.kind = QueuedInput::Kind::Key;
    e.code = code;
    e.pressed = pressed;
    _impl->queue(std::move(e));
}

void SceneManager::queueCustomEvent(const std::string& name, void* userData) {
    QueuedInput e;
    e.kind = QueuedInput::Kind::Custom;
    e.name = name;
    e.userData = userData;
    _impl->queue(std::move(e));
}

std::vector<SceneManager::TakenInput> SceneManager::takeQueuedInput() {
    std::vector<QueuedInput> events;
    {
        std::lock_guard<std::mutex> lock(_impl->inputMutex);
        events.swap(_impl->input);
    }
    std::vector<TakenInput> taken;
    std::vector<QueuedInput> kept;
    for (QueuedInput& e : events) {
        if (e.kind == QueuedInput::Kind::Custom) {
            kept.push_back(std::move(e));
            continue;
        }
        TakenInput t;
        t.kind = static_cast<TakenInput::Kind>(static_cast<int>(e.kind));
        t.id = e.id;
        t.world = e.inPixels ? convertFramePointToWorld(e.at) : e.at;
        t.code = e.code;
        t.pressed = e.pressed;
        taken.push_back(t);
    }
    // Custom events go back to the front: other threads may have queued more since the swap, and
    // the ones kept here are older.
    if (!kept.empty()) {
        std::lock_guard<std::mutex> lock(_impl->inputMutex);
        _impl->input.insert(_impl->input.begin(), kept.begin(), kept.end());
    }
    return taken;
}

// Unlike with the pixel variants, a change of frame size before delivery leaves the point where it
// was.
void SceneManager::queueTouchDownAt(int id, const Vec2& world) {
    _impl->queue(touchAtWorld(QueuedInput::Kind::TouchDown, id, world));
}

void SceneManager::queueTouchMoveAt(int id, const Vec2& world) {
    _impl->queue(touchAtWorld(QueuedInput::Kind::TouchMove, id, world));
}

void SceneManager::queueTouchUpAt(int id, const Vec2& world) {
    _impl->queue(touchAtWorld(QueuedInput::Kind::TouchUp, id, world));
}

}  // namespace engine
