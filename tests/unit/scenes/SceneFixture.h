#pragma once
// The fixture of the scene tests: one headless host per process; per test the packaged assets
// as the asset root, a fresh writable directory, and the test's own app context (AppContext
// over a RecordingPlatform: a fresh System, catalogue, navigation state and configuration),
// dropped when the test ends, which also ends the scene graph and leaves a fresh virtual audio
// backend.
// Frames are stepped on the virtual clock (1/60 s each). A test that shows the splash (which
// starts the catalogue's start-up worker, a real thread) does so through showSplash(); the
// fixture then waits for that worker before the test ends, so it never runs on into the next
// test's set-up or into the teardown of the process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/app/AppContext.h"
#include "RecordingPlatform.h"
#include "engine/host/HeadlessHost.h"
#include "engine/scene/Scene.h"

namespace engine {
class VirtualAudioBackend;
}
class AppState;
class UiBuilder;

class SceneFixture : public ::testing::Test {
public:
    /// Once, when every test has run: destroys the host.
    static void endProcess();

protected:
    void SetUp() override;
    void TearDown() override;

    RecordingPlatform& platform() { return *recording; }
    /// System's AppState, fresh in every test.
    static AppState& appState();
    engine::VirtualAudioBackend& audio() { return *virtualAudio; }

    /// Frames of 1/60 s.
    static void frames(int count);
    /// Steps frames until no transition runs (at most 10 s of frames).
    static void settle();
    /// The running scene (a transition counts as running until its finish).
    static engine::Scene* runningScene();
    /// The node name of the running scene once no transition runs.
    static std::string settledSceneName();
    /// Shows `scene` as the first scene, at once.
    static void show(engine::Scene* scene);
    /// Shows the splash as the first scene; its start-up worker is stopped and joined in TearDown.
    void showSplash();
    /// Lets a held start-up worker go and waits for it (real time, at most 60 s) until the
    /// catalogue reports finishedStart(). No frames are stepped.
    bool waitForStartUpWorker();
    /// The first child of the running scene, as the screen's layer type.
    template <class T>
    static T* screenLayer() {
        engine::Scene* scene = runningScene();
        if (!scene || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front());
    }
    /// The layout builder among the children of `layer`.
    static UiBuilder* builderOf(engine::Node* layer);
    /// Presses a layout button: the builder's callback `name` with the item id `id`.
    static void press(engine::Node* layer, const std::string& name, const std::string& id = "");
    /// Releases the back key (after pressing it) and steps one frame.
    static void backKey();

    /// Adds a bundle record to the catalogue.
    static void addBundle(const std::string& id, const std::string& type, const std::string& title,
                          bool unpacked = false);

    /// The headless host (background and foreground, a lost surface).
    static engine::HeadlessHost& headlessHost() { return *host; }

    /// An unused directory for this test.
    const std::string& tempDir() const { return dir; }

private:
    static std::unique_ptr<engine::HeadlessHost> host;
    std::unique_ptr<AppContext> context;
    RecordingPlatform* recording = nullptr;  // the context's platform
    engine::VirtualAudioBackend* virtualAudio = nullptr;
    std::string dir;
};
