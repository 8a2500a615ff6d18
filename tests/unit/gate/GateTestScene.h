#pragma once
// A running scene with one screen layer for the gate and popup tests, over its own app context
// (a FakePlatform), with helpers that drive touches through the engine's input queue and step
// the virtual clock.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/Scene.h"

class AppContext;

class GateTestScene {
public:
    /// Resets the engine, makes the app context, runs a fresh scene holding `screen`; the
    /// asset roots are `roots` (then the test configuration's root).
    explicit GateTestScene(const std::vector<std::string>& roots);
    ~GateTestScene();

    engine::Layer* screen() const { return _screen.get(); }
    engine::Scene* scene() const { return _scene.get(); }

    void frames(int n);
    /// Finger down at `from`, one frame, up at `to`, one frame (world design units).
    void swipe(engine::Vec2 from, engine::Vec2 to);
    void swipeBy(float dx, float dy = 0.f) { swipe({500.f, 400.f}, {500.f + dx, 400.f + dy}); }
    void tap(engine::Vec2 at) { swipe(at, at); }
    /// Counts in `counter` every touch that begins on the screen layer and reaches it (what
    /// is added above the screen later comes first).
    void countTouchesOnScreen(int& counter);

private:
    std::unique_ptr<AppContext> _context;  // ends after the scene
    engine::RefPtr<engine::Scene> _scene;
    engine::RefPtr<engine::Layer> _screen;
};

/// Directory of the committed fixtures of these tests.
std::string gateFixtureDir();
