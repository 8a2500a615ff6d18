#pragma once
// Scene tests of the music park: the scene fixture plus a private copy of the "PARK_MUSIC"
// bundle (content/PARK_MUSIC) unpacked in the catalogue, so a test may change a layout's
// configuration before it opens a screen.

#include <string>

#include "SceneFixture.h"
#include "engine/base/Types.h"

class MusicFixture : public SceneFixture {
protected:
    void SetUp() override;

    /// The bundle's directory (no trailing "/").
    static std::string bundleDir();
    /// Replaces the value of configuration entry `key` in `file` of the bundle copy.
    static void setConfig(const std::string& file, const std::string& key,
                          const std::string& value);

    /// Finger events at world design coordinates, delivered with the next frame.
    static void down(int id, engine::Vec2 at);
    static void move(int id, engine::Vec2 at);
    static void up(int id, engine::Vec2 at);
    /// The world position of a node's centre (its bounding box's middle).
    static engine::Vec2 centreOf(engine::Node* node);
    /// The effect files played since the last clearCallLog, in order.
    std::vector<std::string> playedEffects();
};
