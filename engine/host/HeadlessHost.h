#pragma once
// Runs the app without a display: an offscreen frame of a chosen size, a virtual clock of
// exactly 1/60 s per frame, the virtual audio backend, and a script of input, checks and
// screenshots.
//
// Use: make the host (it sets up the renderer, the scene manager's frame size and the audio
// backend), set up the app (first scene etc.), then runScript or stepFrames.
//
// Script language, one command per line, '#' starts a comment, blank lines are skipped;
// coordinates are design units with the origin at the bottom left of the visible area:
//   wait SECONDS            frames for that many virtual seconds (rounded to whole frames)
//   frames N                N frames
//   tap X Y | tap @NAME     finger 0 down, one frame, up, one frame; @NAME taps the centre of
//                           the first visible node of that name in the running scene
//   down|move|up ID X Y     one finger event, then one frame
//   drag X1 Y1 X2 Y2 [S]    finger 0 down at the first point, moves to the second over S
//                           seconds (default 0.5), one move per frame, then up
//   key back                back key pressed, one frame, released, one frame
//   background|foreground   the app goes to the background / comes back (callbacks and the
//                           events "event_come_to_background" / "event_come_to_foreground")
//   screenshot FILE         saves the last complete frame (PNG or JPEG by extension)
//   expect scene NAME       the running scene's node name, checked once no transition runs
//                           (frames are stepped while one runs, for at most 10 s)
//   quit                    ends the script successfully
// A malformed line or a failed expect ends the run with a message naming the line.

#include <functional>
#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

class HeadlessHost {
public:
    struct Options {
        int width = 1024;   // frame size in pixels
        int height = 768;
        Renderer::Backend backend = Renderer::Backend::Auto;
    };

    /// Null (with an error line) when no renderer can be made.
    static std::unique_ptr<HeadlessHost> create(const Options& options);
    static std::unique_ptr<HeadlessHost> create() { return create(Options()); }
    ~HeadlessHost();

    /// Called when the script sends the app to the background / brings it back.
    void setBackgroundCallback(std::function<void()> callback);
    void setForegroundCallback(std::function<void()> callback);

    Renderer& getRenderer();

    /// Frames of exactly 1/60 s each.
    void stepFrames(int count);
    /// Whole frames for the virtual seconds (rounded to the nearest frame).
    void advance(double seconds);

    /// Runs a script file: 0 when it ran to its end or quit, 1 on a failure (the message is
    /// printed to stderr and kept in getLastError).
    int runScript(const std::string& path);
    /// The same with script text; `name` names it in messages.
    int runScriptText(const std::string& text, const std::string& name);
    const std::string& getLastError() const;

    void enterBackground();
    void enterForeground();

private:
    struct Impl;
    explicit HeadlessHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
