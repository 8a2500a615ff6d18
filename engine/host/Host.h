#pragma once
// What every host of the app shares (the desktop window, the headless runner, the Android
// binding): the renderer it draws frames into, the frame loop and frame stepping, the input
// queue, and the app's going to the background and coming back.
//
// Threads: the host is made, run and destroyed on the main thread, where every frame is
// drawn. The input functions and requestQuit may be called from any thread (a platform's UI
// thread): input waits, in frame pixels, in the scene manager's queue and is converted to
// design units when the next frame delivers it.
//
// Background and foreground: each change is reported once to the app's callback; going to the
// background also raises the custom event "event_come_to_background" (dispatched at once,
// since the app usually stops frames in its background callback). "event_come_to_foreground"
// means that the drawing surface was lost and made again (what was drawn into render textures
// is gone): it is raised only when a host reported that (surfaceRecreated), on the return to
// the foreground, or at once when the app is already in the foreground. The window and the
// headless hosts never lose their surface.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

namespace engine {

class Node;
class Scene;

/// Something that covers the app for a while (the desktop's video player): while active, the
/// host hands it every frame's queued touches and keys (the app's scenes get none) and draws
/// its nodes as the whole frame after the scene manager's step (straight into a window:
/// Renderer::renderFrameToWindow). Main thread.
class HostOverlay {
public:
    virtual ~HostOverlay() = default;
    virtual bool isOverlayActive() const = 0;
    /// One frame of `dt` seconds with the input queued since the last one; answers whether
    /// its nodes changed (the host draws the frame again only then: the last one stays).
    virtual bool stepOverlay(float dt, const std::vector<SceneManager::TakenInput>& input) = 0;
    /// The nodes drawn as the frame (valid until the next step).
    virtual Node* overlayContent() = 0;
    /// The app went to the background (true) or came back (false); told after the app.
    virtual void overlayToBackground(bool /*inBackground*/) {}
};

class Host {
public:
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    /// Stops drawing into the host's renderer, then frees it.
    virtual ~Host();

    Renderer& getRenderer() { return *_renderer; }

    // --- Frames -----------------------------------------------------------------------------
    /// One frame of `dt` seconds: the virtual sound device's streams (when it is the backend),
    /// queued input, timers, actions, drawing. After a frame that
    /// changed the screen (a transition finished, or a scene replaced without one), the
    /// pictures nothing holds any more are released (releaseUnusedPictures).
    void stepFrame(float dt);
    /// Frees the sprite sheets and cached textures that nothing outside the caches holds.
    static void releaseUnusedPictures();
    /// The frame loop: frames of nextFrameDelta() until requestQuit (or the platform ends
    /// it, such as closing the window); answers the exit code 0.
    int run();
    /// Ends run after the current frame (any thread).
    void requestQuit() { _quit = true; }

    /// The overlay drawn while it is active (not owned; null: none). It must outlive its
    /// setting, or be replaced first.
    void setOverlay(HostOverlay* overlay) { _overlay = overlay; }

    // --- Input (any thread) -----------------------------------------------------------------
    /// Finger `id` at a pixel of the frame (origin at the top left, y down).
    void queueTouchDown(int id, const Vec2& pixel);
    void queueTouchMove(int id, const Vec2& pixel);
    void queueTouchUp(int id, const Vec2& pixel);
    void queueTouchCancel(int id, const Vec2& pixel);
    /// The back key (code 8 to the app when released).
    void queueBackKey(bool pressed);

    // --- Background and foreground (main thread) --------------------------------------------
    void setBackgroundCallback(std::function<void()> callback);
    void setForegroundCallback(std::function<void()> callback);
    /// Nothing when already in the background (or already back).
    void enterBackground();
    void enterForeground();
    /// The platform made the drawing surface again (a GL context re-created): see above.
    void surfaceRecreated();

protected:
    /// Takes the renderer (not null) and makes it the scene manager's frame renderer.
    explicit Host(std::unique_ptr<Renderer> renderer);
    /// Stops drawing into the renderer and frees it now, for hosts whose platform surface
    /// must outlive the renderer (a window); the host draws no more frames afterwards.
    void destroyRenderer();

    /// Before every frame of run: takes in what the platform has for the app (window events).
    virtual void pollEvents() {}
    /// The length of the next frame of run, in seconds; may wait for the frame's time.
    virtual float nextFrameDelta() = 0;
    /// After every frame of run: waits for the next frame's turn (nothing by default).
    virtual void afterFrame() {}
    /// Hands the input queued so far to the app's listeners now, between frames (a host
    /// calls it while it waits for the next frame's turn); nothing while an overlay takes the
    /// input, which it gets with its next frame.
    void deliverInputNow();

private:
    std::unique_ptr<Renderer> _renderer;
    std::atomic<bool> _quit{false};
    const Scene* _lastScene = nullptr;  // compared only, never used: the last screen seen
    std::function<void()> _onBackground;
    std::function<void()> _onForeground;
    bool _inBackground = false;
    bool _surfaceLost = false;  // recreated while in the background: told on the return
    HostOverlay* _overlay = nullptr;
};

}  // namespace engine
