#pragma once
// Runs the app in a desktop window: SDL window (resizable, 1024 × 768 by default), the SDL
// audio backend, real-time frames at the scene manager's animation interval.
//
// Input: the mouse is finger 0; touch-screen fingers keep their own ids (from 1 on);
// Escape and Backspace are the back key (code 8); minimising the window sends the app to the
// background, restoring it brings it back (callbacks, and the custom events
// "event_come_to_background" / "event_come_to_foreground"). The mouse wheel is a short drag
// from the pointer (towards the top left for the wheel turned down), so it scrolls what a
// drag scrolls.
//
// The frame keeps the aspect ratio of the size the window was opened with: a resized (or
// fullscreen) window shows the largest frame of that shape, centred, with black bars beside
// it, so nothing is ever stretched. F11 toggles fullscreen (the desktop's resolution). Tab,
// Shift+Tab and the arrow keys move a visible focus over the buttons, Return presses the
// focused one (MenuFocus).
//
// Use: make the host, set up the app, then run.

#include <memory>
#include <string>

#include "engine/host/Host.h"

namespace engine {

class WindowHost : public Host {
public:
    struct Options {
        std::string title = "Trel";
        int width = 1024;  // window size in pixels
        int height = 768;
        bool resizable = true;
        Renderer::Backend backend = Renderer::Backend::Auto;
        bool fullscreen = false;
        std::string iconFile;  // PNG of the window's icon; empty: none
    };

    /// Null (with an error line) when the window or its renderer cannot be made.
    static std::unique_ptr<WindowHost> create(const Options& options);
    /// Frees the renderer, then the window.
    ~WindowHost() override;

    // run() (Host) draws real-time frames, each as long as the time since the previous one
    // (at most 0.25 s, so a pause does not make the app jump ahead), at the scene manager's
    // animation interval; closing the window ends it.

private:
    struct Impl;
    WindowHost(std::unique_ptr<Renderer> renderer, std::unique_ptr<Impl> impl);
    void pollEvents() override;
    float nextFrameDelta() override;
    void afterFrame() override;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
