#pragma once
// The Android host: runs the app as the main activity's native side tells it (the natives of
// TrelActivity, NativeMethods.cpp), on the hosts' shared base.
//
// Threads: the thread of the activity's surface renderer is the engine's main thread. It
// creates the surface (surfaceCreated) and draws the frames (drawFrame, once per display
// refresh; every frame advances the engine's clock by the animation interval). The UI thread
// sends touches and the back key (the base's input queue, any thread) and pause/resume,
// which wait in the main thread's queue and take effect at its next frame (the app's
// background and foreground callbacks run there).
//
// On this machine the surface is an offscreen frame of the engine's renderer and the packaged
// assets are a directory; on a device the surface is the activity's GL view.

#include <memory>
#include <string>

#include "engine/host/Host.h"

class GameApp;

class AndroidHost : public engine::Host {
public:
    /// The host of the process; null until the surface was first created. It lives until the
    /// process ends (never deleted): one per process, as the Java side's one activity drives it.
    static AndroidHost* getInstance();

    /// The surface exists, `width` × `height` pixels (main thread). The first call makes the
    /// host (the engine's file access reads the packaged assets below `assetRoot` and writes
    /// into `writableDir`), calls the app's entry (androidMain) and launches the app, which
    /// shows its first scene. A later call (the surface made again, its GL context lost)
    /// takes the new size and reports the lost surface (Host::surfaceRecreated).
    /// Configuration and layout errors of the launch propagate.
    static void surfaceCreated(int width, int height, const std::string& assetRoot,
                               const std::string& writableDir);

    /// One frame (main thread).
    void drawFrame();
    /// The back key pressed and released (any thread).
    void backKey();
    /// The activity is paused / resumed (any thread): the app goes to the background / comes
    /// back at the main thread's next frame.
    void pause();
    void resume();

    ~AndroidHost() override;

protected:
    /// The animation interval: the surface draws once per display refresh.
    float nextFrameDelta() override;

private:
    AndroidHost(std::unique_ptr<engine::Renderer> renderer, std::unique_ptr<GameApp> app);

    std::unique_ptr<GameApp> app;
};
