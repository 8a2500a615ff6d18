#include "engine/host/Host.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/base/Assert.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"

namespace engine {

namespace {

/// Every screen change decodes the pictures of the screen it opens (the caches release a left
/// screen's pictures), and a picture passes through buffers of megabytes: the decoder's, ours,
/// the renderer's. glibc serves large blocks as their own mappings, given back when freed,
/// but raises that size limit to the largest block freed so far: after the first picture,
/// every later one is carved from the main heap among the smaller, longer-lived objects of
/// the screen being built, which then split the holes it leaves, so the resident size grew
/// with the changes while the memory in use stayed flat. A fixed limit (glibc's starting
/// one) keeps large blocks out of the heap.
void keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
    constexpr int LARGE_BLOCK = 128 * 1024;  // bytes
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
#endif
}

}  // namespace

Host::Host(std::unique_ptr<Renderer> renderer) : _renderer(std::move(renderer)) {
    ENGINE_ASSERT(_renderer, "Host: a host needs a renderer");
    keepLargeBlocksOutOfTheHeap();
    SceneManager::getInstance().setFrameRenderer(_renderer.get());
}

Host::~Host() {
    destroyRenderer();
}

void Host::destroyRenderer() {
    SceneManager& sm = SceneManager::getInstance();
    if (_renderer && sm.getFrameRenderer() == _renderer.get()) sm.setFrameRenderer(nullptr);
    _renderer.reset();
}

void Host::stepFrame(float dt) {
    // The virtual sound device plays streams on the host's clock: a video's sound goes on
    // while the app's frames are stopped.
    if (VirtualAudioBackend* sound = AudioEngine::getInstance().getVirtualBackend())
        sound->advanceStreams(dt);
    SceneManager& sm = SceneManager::getInstance();
    if (_overlay != nullptr && _overlay->isOverlayActive()) {
        const std::vector<SceneManager::TakenInput> input = sm.takeQueuedInput();
        sm.drawFrame(dt);
        const bool changed = _overlay->stepOverlay(dt, input);
        // The step may have ended it (the video's end): the next frame is the app's again.
        // It covers the whole frame and changes with every picture: straight into the window.
        if (changed && _overlay->isOverlayActive())
            _renderer->renderFrameToWindow(_overlay->overlayContent());
        return;
    }
    sm.drawFrame(dt);
    // A screen was left: its pictures are free now (the frame drained the autorelease pool),
    // so a tour of the screens holds only what the current one shows. Pictures are kept
    // during a transition, which shows both screens.
    Scene* scene = sm.getRunningScene();
    if (scene == _lastScene || dynamic_cast<TransitionScene*>(scene)) return;
    _lastScene = scene;
    releaseUnusedPictures();
}

void Host::deliverInputNow() {
    if (_overlay != nullptr && _overlay->isOverlayActive()) return;
    SceneManager::getInstance().deliverQueuedInput();
    // Whatever the listeners made and let go is released with the next frame's pool.
}

void Host::releaseUnusedPictures() {
    SpriteFrameCache::getInstance().removeUnusedSpriteFrames();
    TextureCache::getInstance().removeUnusedTextures();
}

int Host::run() {
    _quit = false;
    while (!_quit) {
        pollEvents();
        if (_quit) break;
        stepFrame(nextFrameDelta());
        afterFrame();
    }
    return 0;
}

void Host::queueTouchDown(int id, const Vec2& pixel) {
    SceneManager::getInstance().queueTouchDown(id, pixel);
}

void Host::queueTouchMove(int id, const Vec2& pixel) {
    SceneManager::getInstance().queueTouchMove(id, pixel);
}

void Host::queueTouchUp(int id, const Vec2& pixel) {
    SceneManager::getInstance().queueTouchUp(id, pixel);
}

void Host::queueTouchCancel(int id, const Vec2& pixel) {
    SceneManager::getInstance().queueTouchCancel(id, pixel);
}

void Host::queueBackKey(bool pressed) {
    SceneManager::getInstance().queueKey(KeyCode::Back, pressed);
}

void Host::setBackgroundCallback(std::function<void()> callback) {
    _onBackground = std::move(callback);
}

void Host::setForegroundCallback(std::function<void()> callback) {
    _onForeground = std::move(callback);
}

void Host::enterBackground() {
    if (_inBackground) return;
    _inBackground = true;
    if (_onBackground) _onBackground();
    if (_overlay) _overlay->overlayToBackground(true);
    SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(
        "event_come_to_background");
}

void Host::enterForeground() {
    if (!_inBackground) return;
    _inBackground = false;
    if (_onForeground) _onForeground();
    if (_overlay) _overlay->overlayToBackground(false);
    if (!_surfaceLost) return;
    _surfaceLost = false;
    SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(
        "event_come_to_foreground");
}

void Host::surfaceRecreated() {
    if (_inBackground) {
        _surfaceLost = true;
        return;
    }
    SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(
        "event_come_to_foreground");
}

}  // namespace engine
