#pragma once
// Scene tests of the colouring games: the SceneFixture with the "PARK_COLORS" bundle unpacked
// from the sources (content/PARK_COLORS copied into the test's cache), optionally with its
// layout files edited first.

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SceneFixture.h"

class ColouringSceneFixture : public SceneFixture {
protected:
    /// Copies the bundle into the cache and records it in the catalogue. Each edit replaces
    /// the first occurrence of `first` with `second` in `file` (a path inside the bundle).
    struct Edit {
        std::string file, from, to;
    };
    void installBundle(const std::vector<Edit>& edits = {});

    /// The layout's paint cans 2.. and templates 3.. taken out (two cans, three templates).
    static std::vector<Edit> smallBook(const std::string& file);

    /// Effects played since the call log was last cleared whose file ends with `suffix`.
    int effectsEndingWith(const std::string& suffix);

    /// One touch: down, the moves, up (a frame after each), at world points.
    static void touch(const std::vector<engine::Vec2>& points);
    /// Several fingers at once: finger i goes down at strokes[i][0], then every finger makes
    /// its next move in the same frame, and all lift at their last points together.
    static void fingers(const std::vector<std::vector<engine::Vec2>>& strokes);
    /// Finger `id` down, moving or up at a world point, then one frame.
    static void down(int id, engine::Vec2 at);
    static void move(int id, engine::Vec2 at);
    static void up(int id, engine::Vec2 at);
    /// The app goes to the background and comes back (a frame in between); with
    /// `loseSurface`, the host reports its drawing surface made again meanwhile, after
    /// `whileAway` ran (a test wiping what a lost surface would lose).
    void backgroundAndBack(bool loseSurface = false, const std::function<void()>& whileAway = {});
    /// Frame size for the life of the object (the renderer's frame too), 1024 × 768 after.
    struct FrameSize {
        FrameSize(int width, int height);
        ~FrameSize();
    };
    /// The frame last drawn: RGBA rows bottom first, and its pixel at a world point.
    static std::vector<uint8_t> lastFrame();
    static std::array<uint8_t, 4> framePixel(const std::vector<uint8_t>& frame, engine::Vec2 at);
};
