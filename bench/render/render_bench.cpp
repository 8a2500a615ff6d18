// render_bench: what a busy screen costs to draw, next to the cheapest possible frame.
//
// The screen: a full-screen background picture and 60 sprites of 128 × 128 design units,
// each turned and tinted differently (and turning a little every frame). The floor: a frame
// that is one full-screen opaque copy (the background alone). Both are drawn headless at
// 1024 × 768 and 2048 × 1536 pixels on each renderer backend this machine offers, by one
// renderer in turn (a block of floor frames, a block of screen frames, ABAB…, so a drifting
// load hits both); every frame is flushed (waited for), so GL work counts. One line per
// backend and size: min and median frame time of each and ratio = screen ÷ floor medians.
// Both must draw the same background where no sprite is: the bench checks that corner's
// pixels and exits non-zero when they differ.
// Run: build/bench/render/render_bench [pairs]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
constexpr int FRAMES_PER_BLOCK = 20;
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

/// The screen (busy) or only its background (floor), for the running renderer.
RefPtr<Scene> makeScene(bool busy, std::vector<Sprite*>& sprites) {
    SceneManager& sm = SceneManager::getInstance();
    RefPtr<Scene> scene = Scene::create();
    const Size visible = sm.getVisibleSize();
    Sprite* bg = Sprite::createWithTexture(backgroundTexture());
    bg->setPosition(visible.width / 2, visible.height / 2);
    bg->setScale(visible.width / 1024.f, visible.height / 768.f);
    scene->addChild(bg);
    if (busy) {
        Texture2D* disc = spriteTexture();
        for (int i = 0; i < SPRITES; ++i) {
            Sprite* s = Sprite::createWithTexture(disc);
            // Sprites stay clear of the top-left corner, where both frames are compared.
            s->setPosition(float(200 + (i * 97) % int(visible.width - 200)), float((i * 53) % int(visible.height - 200)));
            s->setRotation(float(i * 37));
            s->setColor({uint8_t(100 + i * 2), uint8_t(255 - i * 3), uint8_t(80 + i)});
            s->setOpacity(uint8_t(160 + i));
            scene->addChild(s);
            sprites.push_back(s);
        }
    }
    AutoreleasePool::getInstance().clear();
    return scene;
}

using Clock = std::chrono::steady_clock;

/// Milliseconds a frame of `scene` takes, over a block of frames.
double block(Renderer& renderer, Scene* scene, const std::vector<Sprite*>& sprites) {
    const auto start = Clock::now();
    for (int i = 0; i < FRAMES_PER_BLOCK; ++i) {
        for (Sprite* s : sprites) s->setRotation(s->getRotation() + 1.f);
        renderer.renderFrame(scene);
        renderer.finish();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / FRAMES_PER_BLOCK;
}

std::pair<double, double> minMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

/// One backend and size; false when the two frames disagree where they must be the same.
bool compare(Renderer::Backend backend, int width, int height, int pairs) {
    SceneManager::getInstance().setDesignHeight(768.f);
    auto renderer = Renderer::createHeadless(width, height, backend);
    if (!renderer || renderer->getBackend() != backend) return true;  // not on this machine
    std::vector<Sprite*> busySprites, none;
    RefPtr<Scene> screen = makeScene(true, busySprites), floor = makeScene(false, none);
    // The first frames upload the textures; the corner is read from each.
    renderer->renderFrame(floor);
    const std::vector<uint8_t> floorCorner = renderer->readPixels(0, 0, 64, 64);
    renderer->renderFrame(screen);
    const std::vector<uint8_t> screenCorner = renderer->readPixels(0, 0, 64, 64);
    std::vector<double> floorMs, screenMs;
    for (int pair = 0; pair < pairs; ++pair) {
        floorMs.push_back(block(*renderer, floor, none));
        screenMs.push_back(block(*renderer, screen, busySprites));
    }
    const auto [fMin, fMedian] = minMedian(floorMs);
    const auto [sMin, sMedian] = minMedian(screenMs);
    const bool same = floorCorner == screenCorner && !floorCorner.empty();
    std::printf("render %-8s %4dx%-5d screen min=%.3fms median=%.3fms floor min=%.3fms median=%.3fms same=%s "
                "ratio=%.3f\n",
                Renderer::backendName(backend), width, height, sMin, sMedian, fMin, fMedian, same ? "yes" : "NO",
                sMedian / fMedian);
    std::fflush(stdout);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    setLogLevel(LogLevel::Warn);  // one line per renderer made is noise here
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    bool same = true;
    for (Renderer::Backend b : Renderer::availableHeadlessBackends())
        for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{2048, 1536}}) same = compare(b, w, h, pairs) && same;
    return same ? 0 : 1;
}
