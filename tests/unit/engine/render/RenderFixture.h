#pragma once
// Small offscreen frames for pixel tests, once per available renderer backend. The design
// height equals the frame height, so one design unit is one pixel and pixel (x, y) counts
// from the bottom left like world coordinates.

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/base/Types.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BitmapFont.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace trel_test {

using engine::Color4B;

inline std::string backendName(const testing::TestParamInfo<engine::Renderer::Backend>& info) {
    return engine::Renderer::backendName(info.param);
}

/// A scratch folder for generated pictures, put first among the asset roots.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        auto d = std::filesystem::path(testing::TempDir()) / ("trel-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d.string() + "/";
    }();
    return dir;
}

/// Writes a PNG of `w` × `h` whose pixel (x, y) (row 0 at the top) is `colour(x, y)`;
/// answers its name relative to the scratch folder.
inline std::string writePicture(const std::string& name, int w, int h,
                                const std::function<Color4B(int, int)>& colour) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color4B c = colour(x, y);
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    engine::Image image;
    image.initWithRawData(px.data(), px.size(), w, h);
    EXPECT_TRUE(image.saveToFile(scratchDir() + name, false));
    return name;
}

inline std::string solidPicture(const std::string& name, int w, int h, Color4B c) {
    return writePicture(name, w, h, [c](int, int) { return c; });
}

inline constexpr Color4B RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255},
    WHITE{255, 255, 255, 255}, BLACK{0, 0, 0, 255};

/// Records every touch that reaches `node` as "down|move|up ID X Y" (world, rounded).
inline void recordTouches(engine::Node* node, std::vector<std::string>& log) {
    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    auto record = [&log](const char* phase) {
        return [&log, phase](const std::vector<engine::Touch*>& touches, engine::Event*) {
            for (engine::Touch* t : touches)
                log.push_back(std::string(phase) + " " + std::to_string(t->getId()) + " " +
                              std::to_string(int(std::lround(t->getLocation().x))) + " " +
                              std::to_string(int(std::lround(t->getLocation().y))));
        };
    };
    listener->onTouchesBegan = record("down");
    listener->onTouchesMoved = record("move");
    listener->onTouchesEnded = record("up");
    listener->onTouchesCancelled = record("cancel");
    node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
}

class RenderFixture : public testing::TestWithParam<engine::Renderer::Backend> {
protected:
    static constexpr int W = 160;
    static constexpr int H = 120;

    void SetUp() override {
        engine::SceneManager& sm = engine::SceneManager::getInstance();
        sm.reset();
        sm.setDesignHeight(float(H));
        renderer = engine::Renderer::createHeadless(W, H, GetParam());
        if (!renderer || renderer->getBackend() != GetParam())
            GTEST_SKIP() << engine::Renderer::backendName(GetParam()) << " renderer not available";
        sm.setFrameRenderer(renderer.get());
        engine::FileUtils::getInstance().setSearchPaths(
            {scratchDir(), std::string(TREL_SOURCE_DIR) + "/assets/"});
        scene = engine::Scene::create();
        sm.runWithScene(scene);
    }

    void TearDown() override {
        engine::SceneManager& sm = engine::SceneManager::getInstance();
        sm.reset();
        sm.setFrameRenderer(nullptr);
        sm.setDesignHeight(768.f);
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        engine::TextureCache::getInstance().removeAllTextures();
        engine::BitmapFont::purgeCache();
        renderer.reset();
    }

    void frame() { engine::SceneManager::getInstance().drawFrame(1.f / 60.f); }

    /// The frame's pixel at (x, y) from the bottom left.
    Color4B pixel(int x, int y) {
        const std::vector<uint8_t> p = renderer->readPixels(x, y, 1, 1);
        if (p.size() != 4) {
            ADD_FAILURE() << "no pixel at " << x << "," << y;
            return {};
        }
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<engine::Renderer> renderer;
    engine::Scene* scene = nullptr;  // the running scene (kept by the scene manager)
};

/// Colours equal within `tolerance` per channel (alpha ignored: frames are opaque).
inline testing::AssertionResult near(Color4B actual, Color4B expected, int tolerance = 3) {
    auto off = [&](uint8_t a, uint8_t e) { return std::abs(int(a) - int(e)) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b))
        return testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
               << "), expected (" << int(expected.r) << "," << int(expected.g) << ","
               << int(expected.b) << ")";
    return testing::AssertionSuccess();
}

#define TREL_RENDER_BACKENDS(Fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(Backends, Fixture,                                              \
                             testing::Values(engine::Renderer::Backend::OpenGL,              \
                                             engine::Renderer::Backend::Software),           \
                             trel_test::backendName)

}  // namespace trel_test
