#pragma once
// Shared fixture of the engine core tests: a clean scene manager with a 1024 × 768 frame,
// stepped frame by frame at exactly 1/60 s of virtual time.

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace engine::test {

inline constexpr float kFrame = 1.f / 60.f;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager().reset();
        manager().setFrameSize(Size(1024.f, 768.f));
        manager().setDesignHeight(768.f);
        manager().setFrameRenderer(nullptr);
    }
    void TearDown() override {
        manager().setFrameRenderer(nullptr);
        manager().reset();
    }

    static SceneManager& manager() { return SceneManager::getInstance(); }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) manager().drawFrame(kFrame);
    }
    /// A new scene shown at once.
    static Scene* runScene() {
        Scene* scene = Scene::create();
        manager().runWithScene(scene);
        return scene;
    }
};

/// Counts its destruction in a caller's integer.
class Probe : public Ref {
public:
    static Probe* create(int* destroyed) { return engine::create<Probe>(destroyed); }

protected:
    friend struct engine::Factory;
    Probe() = default;
    ~Probe() override { ++*_destroyed; }
    bool init(int* destroyed) {
        _destroyed = destroyed;
        return true;
    }

private:
    int* _destroyed = nullptr;
};

/// A scene that records its life cycle calls and its destruction.
class RecordingScene : public Scene {
public:
    static RecordingScene* create(int* destroyed = nullptr) {
        return engine::create<RecordingScene>(destroyed);
    }
    using Scene::init;
    bool init(int* destroyed) {
        _destroyed = destroyed;
        return Scene::init();
    }
    void onEnter() override {
        ++enters;
        Scene::onEnter();
    }
    void onExit() override {
        ++exits;
        Scene::onExit();
    }
    void cleanup() override {
        ++cleanups;
        Scene::cleanup();
    }
    int enters = 0, exits = 0, cleanups = 0;

protected:
    friend struct engine::Factory;
    RecordingScene() = default;
    ~RecordingScene() override {
        if (_destroyed) ++*_destroyed;
    }

private:
    int* _destroyed = nullptr;
};

}  // namespace engine::test
