#pragma once
// The fixture of the android tests that need the engine: one headless host of 1280 × 800
// pixels and one System initialised with an AndroidPlatform per process (its webDelegate the
// binding's), the packaged assets and bundles as the asset root (for the engine's file access
// and for the Java stand-in asset manager alike), a fresh writable directory, the virtual
// audio backend and a fresh app state per test. The Java side answers "not connected", so
// nothing is downloaded. Frames are stepped on the virtual clock (1/60 s each).

#include <gtest/gtest.h>

#include <string>

#include "JavaVm.h"

namespace engine {
class Scene;
}

class EngineOnJvm : public ::testing::Test {
protected:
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
    std::string dir;
    std::string data;
};
