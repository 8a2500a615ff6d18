// render_bench: what a busy screen costs to draw, next to the cheapest possible frame.
//
// The screen: a full-screen background picture and 60 sprites of 128 × 128 design units,
// each turned and tinted differently (and turning a little every frame). The floor: a frame
// that is one full-screen opaque copy (the background alone). Both are drawn headless at
// 1024 × 768 and 2048 × 1536 pixels on each renderer backend this machine offers; every
// frame is flushed (waited for), so GL work counts. The table at the end gives the median
// frame times and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using namespace engine;

namespace {

constexpr int SPRITES = 60;

Texture2D* backgroundTexture() {
    const int w = 1024, h = 768;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(80 + 100 * x / w);
            p[1] = uint8_t(160 + 80 * y / h);
            p[2] = 230;
            p[3] = 255;
        }
    return Texture2D::createWithData(px.data(), w, h);
}

/// A white disc with a soft edge, like the app's particles and chips.
Texture2D* spriteTexture() {
    const int n = 128;
    std::vector<uint8_t> px(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float d = std::hypot(x - 63.5f, y - 63.5f);
            uint8_t* p = &px[(size_t(y) * n + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::clamp(64.f - d, 0.f, 1.f) * 255.f);
        }
    return Texture2D::createWithData(px.data(), n, n);
}

struct Frame {
    std::unique_ptr<Renderer> renderer;
    RefPtr<Scene> scene;
    std::vector<Sprite*> sprites;
};

/// A frame of the size with the screen (busy) or only its background (floor).
Frame makeFrame(Renderer::Backend backend, int width, int height, bool busy) {
    SceneManager& sm = SceneManager::getInstance();
    sm.setDesignHeight(768.f);
    Frame f;
    f.renderer = Renderer::createHeadless(width, height, backend);
    f.scene = Scene::create();
    const Size visible = sm.getVisibleSize();
    Sprite* bg = Sprite::createWithTexture(backgroundTexture());
    bg->setPosition(visible.width / 2, visible.height / 2);
    bg->setScale(visible.width / 1024.f, visible.height / 768.f);
    f.scene->addChild(bg);
    if (busy) {
        Texture2D* disc = spriteTexture();
        for (int i = 0; i < SPRITES; ++i) {
            Sprite* s = Sprite::createWithTexture(disc);
            s->setPosition(float((i * 97) % int(visible.width)), float((i * 53) % int(visible.height)));
            s->setRotation(float(i * 37));
            s->setColor({uint8_t(100 + i * 2), uint8_t(255 - i * 3), uint8_t(80 + i)});
            s->setOpacity(uint8_t(160 + i));
            f.scene->addChild(s);
            f.sprites.push_back(s);
        }
    }
    AutoreleasePool::getInstance().clear();
    return f;
}

void drawFrames(benchmark::State& state, Renderer::Backend backend, int width, int height,
                bool busy) {
    Frame f = makeFrame(backend, width, height, busy);
    if (!f.renderer || f.renderer->getBackend() != backend) {
        state.SkipWithError("backend not available");
        return;
    }
    f.renderer->renderFrame(f.scene);  // uploads the textures
    f.renderer->finish();
    for (auto _ : state) {
        for (Sprite* s : f.sprites) s->setRotation(s->getRotation() + 1.f);
        f.renderer->renderFrame(f.scene);
        f.renderer->finish();
    }
}

/// Keeps the median of every benchmark for the ratio table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // milliseconds
};

std::string name(const char* kind, Renderer::Backend b, int w, int h) {
    return std::string(kind) + "/" + Renderer::backendName(b) + "/" + std::to_string(w) + "x" +
           std::to_string(h);
}

}  // namespace

int main(int argc, char** argv) {
    setLogLevel(LogLevel::Warn);  // one line per renderer made is noise here
    const std::vector<Renderer::Backend> backends = Renderer::availableHeadlessBackends();
    const std::pair<int, int> sizes[] = {{1024, 768}, {2048, 1536}};
    for (Renderer::Backend b : backends)
        for (auto [w, h] : sizes)
            for (bool busy : {true, false})
                benchmark::RegisterBenchmark(name(busy ? "screen" : "floor", b, w, h).c_str(),
                                             [=](benchmark::State& s) { drawFrames(s, b, w, h, busy); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.2)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-10s %-11s %14s %14s %8s\n", "renderer", "frame", "screen ms", "floor ms",
                "ratio");
    for (Renderer::Backend b : backends)
        for (auto [w, h] : sizes) {
            const auto screen = reporter.medians.find(name("screen", b, w, h));
            const auto floor = reporter.medians.find(name("floor", b, w, h));
            if (screen == reporter.medians.end() || floor == reporter.medians.end()) continue;
            std::printf("%-10s %4dx%-6d %14.3f %14.3f %8.2f\n", Renderer::backendName(b), w, h,
                        screen->second, floor->second, screen->second / floor->second);
        }
    benchmark::Shutdown();
    return 0;
}
