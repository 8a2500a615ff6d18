#pragma once
// Runs the scenes: the running scene, scene replacement, the visible area, and one frame step.
//
// Visible area (fixed-height policy): 768 design units high, visible width =
// ceil(frame width × 768 / frame height), origin (0, 0). The frame size is in pixels.
//
// drawFrame(dt): main-thread queue → queued input → timers and updates → actions → pending
// scene swap → drawing (when a frame renderer is set) → autorelease pool drained. A stopped
// manager (stopAnimation) only runs the main-thread queue and drains the pool; queued input
// waits for the next frame that runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Node;
class Renderer;
class Scene;
class Scheduler;

/// What draws a frame: the render module implements it.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    /// Draws the scene tree (null when no scene runs) into the frame.
    virtual void renderFrame(Node* scene) = 0;
};

class SceneManager {
public:
    /// One per process: the host drives one scene graph with its clock, scheduler and input
    /// queue, which every node and action reaches.
    static SceneManager& getInstance();

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

    // --- Scenes -----------------------------------------------------------------------------
    /// First scene, shown at once (entered immediately).
    void runWithScene(Scene* scene);
    /// Replaces the running scene at the next frame (before drawing). When `scene` is the
    /// incoming scene of the running transition, it is not entered a second time; when it is
    /// the running scene itself, nothing changes. The last scene asked for in a frame wins.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const;
    /// Ends the running scene (exit and cleanup) and drops every pending scene, timer, action,
    /// listener and queued input; the pool is drained. For tests and shutdown.
    void reset();

    // --- Geometry ---------------------------------------------------------------------------
    void setFrameSize(const Size& pixels);
    const Size& getFrameSize() const;
    /// Design height (768 by default); the width follows the aspect ratio.
    void setDesignHeight(float height);
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// Visible size in design units (the engine's "window size").
    Size getWinSize() const { return getVisibleSize(); }
    /// Design units per pixel.
    float getDesignScale() const;
    void setContentScaleFactor(float factor);
    float getContentScaleFactor() const;
    /// Pixel point (origin top left) to world design units (origin bottom left), and back.
    Vec2 convertFramePointToWorld(const Vec2& pixel) const;
    Vec2 convertWorldToFramePoint(const Vec2& world) const;

    // --- Frames -----------------------------------------------------------------------------
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const;
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const;
    void setFrameRenderer(FrameRenderer* renderer);  // not owned
    FrameRenderer* getFrameRenderer() const;
    /// One frame of `dt` seconds (see the file comment).
    void drawFrame(float dt);
    /// Delivers the queued input now, between frames, as the next frame would (nothing while
    /// frames are stopped): a host that waits for the next frame's turn hands touches to the
    /// listeners as they arrive, so a note starts without waiting for the frame. Main thread.
    void deliverQueuedInput();
    /// Frames drawn and virtual seconds elapsed since start (or reset).
    uint64_t getTotalFrames() const;
    double getTotalTime() const;

    // --- Input (queued; delivered at the next frame) ----------------------------------------
    /// Any thread may queue (hosts forward a platform's input thread here). Locations in
    /// pixels of the frame, origin at the top left; converted to design units when delivered,
    /// on the main thread, with the frame size of that moment.
    void queueTouchDown(int id, const Vec2& pixel);
    void queueTouchMove(int id, const Vec2& pixel);
    void queueTouchUp(int id, const Vec2& pixel);
    void queueTouchCancel(int id, const Vec2& pixel);
    void queueKey(KeyCode code, bool pressed);
    void queueCustomEvent(const std::string& name, void* userData = nullptr);
    /// Same, with world design coordinates (for scripts and tests; main thread).
    void queueTouchDownAt(int id, const Vec2& world);
    void queueTouchMoveAt(int id, const Vec2& world);
    void queueTouchUpAt(int id, const Vec2& world);
    /// Input taken away from the app by something covering it (the host's overlay): the
    /// queued touches and keys, in world design units; custom events stay queued. Main thread.
    struct TakenInput {
        enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, Key };
        Kind kind = Kind::Key;
        int id = 0;  // finger
        Vec2 world;  // touches
        KeyCode code = KeyCode::None;
        bool pressed = false;
    };
    std::vector<TakenInput> takeQueuedInput();

private:
    SceneManager();
    ~SceneManager();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
