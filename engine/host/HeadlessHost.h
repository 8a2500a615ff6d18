#pragma once
// Runs the app without a display: an offscreen frame of a chosen size, a virtual clock of
// exactly 1/60 s per frame, the virtual audio backend, and a script of input, checks and
// screenshots.
//
// Use: make the host (it sets up the renderer, the scene manager's frame size and the audio
// backend), set up the app (first scene etc.), then runScript or stepFrames.
//
// The script language is documented in one place, scriptHelp() (`trel --help` prints it).

#include <memory>
#include <string>

#include "engine/host/Host.h"

namespace engine {

class HeadlessHost : public Host {
public:
    struct Options {
        int width = 1024;  // frame size in pixels
        int height = 768;
        Renderer::Backend backend = Renderer::Backend::Auto;
    };

    /// Null (with an error line) when no renderer can be made.
    static std::unique_ptr<HeadlessHost> create(const Options& options);
    static std::unique_ptr<HeadlessHost> create() { return create(Options()); }
    ~HeadlessHost() override;

    // run() (Host) draws frames of exactly 1/60 s without waiting, until requestQuit.

    /// Frames of exactly 1/60 s each.
    void stepFrames(int count);
    /// Whole frames for the virtual seconds (rounded to the nearest frame).
    void advance(double seconds);

    /// Runs a script file: 0 when it ran to its end or quit, 1 on a failure (the message is
    /// printed to stderr and kept in getLastError).
    int runScript(const std::string& path);
    /// The same with script text; `name` names it in messages.
    int runScriptText(const std::string& text, const std::string& name);
    /// Every command of the script language, as help text (lines end with '\n').
    static const char* scriptHelp();
    const std::string& getLastError() const;

private:
    struct Impl;
    HeadlessHost(std::unique_ptr<Renderer> renderer, std::unique_ptr<Impl> impl);
    float nextFrameDelta() override;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
