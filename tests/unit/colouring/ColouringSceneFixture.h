#pragma once
// Scene tests of the colouring games: the SceneFixture with the "PARK_COLORS" bundle unpacked
// from the sources (content/PARK_COLORS copied into the test's cache), optionally with its
// layout files edited first.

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
};
