#pragma once
// The desktop's in-app video player: covers the app as the host's overlay, shows the video's
// pictures at their own times, scaled to fit the frame with black bars (aspect kept), and
// ends at the video's end, on a tap on its close button (top left), or on the back key
// (Escape in a window). Like the app's music, it pauses while the app is in the background
// (a minimised window) and goes on where it was when the app comes back.
//
// Clock: the video's sound plays as a stream of the app's sound device (AudioEngine) and is
// the clock (the sound heard so far; the frames' dt while the sound is missing or stalls);
// pictures that are late are dropped rather than shown late. With `virtualClock` (headless
// runs, the virtual sound device) the device and each frame wait for the decoder to get past
// their time, so that a script sees the same picture (and the device hears the same sound)
// at the same virtual time on every run.
//
// Ownership and threads: main thread only. The player owns its decoder (and so its thread)
// from play() until the end; the end frees it before `ended` runs. Destroying the player ends
// a video still playing without calling `ended`.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/platform/desktop/video/VideoDecoder.h"
#include "engine/base/Ref.h"
#include "engine/host/Host.h"

namespace engine {
class DrawNode;
class Sprite;
class Texture2D;
}  // namespace engine

class VideoPlayer : public engine::HostOverlay {
public:
    /// `failure` is "" when the video played to its end or was closed, else why it stopped.
    using Ended = std::function<void(const std::string& failure)>;

    /// How the pictures go up: as the renderer draws them best (YUV, turned into colour as it
    /// draws, on a GPU; RGBA at the drawn size where it draws on the CPU), or either one.
    enum class Pictures { ForRenderer, Yuv, Rgba };

    explicit VideoPlayer(bool virtualClock, Pictures pictures = Pictures::ForRenderer);
    ~VideoPlayer() override;

    /// Starts `source` (a file path or an http(s) address); a video already playing ends
    /// first (its `ended` runs).
    void play(const std::string& source, Ended ended);
    bool isPlaying() const { return decoder != nullptr; }
    /// Seconds of the video shown so far.
    double getTime() const { return time; }
    /// Pictures decoded but never shown in the current (or last) video.
    int getDroppedPictures() const { return droppedPictures; }

    bool isOverlayActive() const override { return isPlaying(); }
    bool stepOverlay(float dt, const std::vector<engine::SceneManager::TakenInput>& input) override;
    engine::Node* overlayContent() override;
    void overlayToBackground(bool inBackground) override;

private:
    void end(const std::string& failure);
    void openSound();
    void closeSound();
    double nextTime(float dt);
    /// Places the nodes for the visible area; answers whether anything moved.
    bool layout();
    bool onCloseButton(const engine::Vec2& world) const;

    /// Shows the decoder's picture: the texture updated in place (made anew for a new size).
    void show(const VideoDecoder::Picture& next);

    const bool virtualClock;
    const Pictures pictures;
    std::unique_ptr<VideoDecoder> decoder;
    Ended ended;
    double time = 0.0;
    int droppedPictures = 0;
    unsigned soundStream = 0;  // AudioEngine stream id, 0: none
    int audioRate = 0;         // Hz of the stream
    double lastSoundClock = 0.0;
    bool closePressed = false;  // a finger went down on the close button
    bool inBackground = false;  // paused: no time passes, the sound is held
    engine::Size laidOutFor;    // the visible size of the last layout
    engine::RefPtr<engine::Node> root;
    engine::RefPtr<engine::DrawNode> bars;  // black where the picture is not (unless cleared so)
    engine::RefPtr<engine::Sprite> picture;
    engine::RefPtr<engine::Texture2D> texture;
    engine::RefPtr<engine::Sprite> closeButton;
};
