#pragma once
// The fixture of the android tests that need the engine: one headless host of 1280 × 800
// pixels per process; per test the packaged assets and bundles as the asset root (for the
// engine's file access and for the Java stand-in asset manager alike), a fresh writable
// directory, the virtual audio backend and the test's own app context over an AndroidPlatform
// (System's webDelegate the binding's), dropped when the test ends. The Java side answers "not
// connected", so nothing is downloaded. Frames are stepped on the virtual clock (1/60 s each).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "JavaVm.h"

class AppContext;
namespace engine {
class Scene;
}

class EngineOnJvm : public ::testing::Test {
protected:
    EngineOnJvm();
    ~EngineOnJvm() override;
    void SetUp() override;
    void TearDown() override;

    static void frames(int count);
    static engine::Scene* runningScene();
    /// The running scene's node name ("" when none runs).
    static std::string runningSceneName();
    /// A plain scene named `name`, shown at once (in place of any running scene).
    static engine::Scene* showPlainScene(const std::string& name);

    const std::string& dataDir() const { return data; }

private:
    std::unique_ptr<AppContext> context;
    std::string dir;
    std::string data;
};
