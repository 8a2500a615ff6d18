// VideoPlayer: the overlay's nodes (black bars, the picture, the close button) and the clock.
#include "Classes/platform/desktop/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Classes/platform/desktop/video/VideoDecoder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace {

constexpr const char* kCloseButton = "commons/btn_back.png";
constexpr float kCloseMargin = 16.f;  // design units from the top left corner
constexpr const char* kTag = "VideoPlayer";
}  // namespace

VideoPlayer::VideoPlayer(bool virtualClockIn, Pictures picturesIn)
    : virtualClock(virtualClockIn), pictures(picturesIn) {
    root = engine::Node::create();
    // Flat black only where the picture is not (the whole frame before the first picture),
    // so no pixel under the picture is drawn twice.
    bars = engine::DrawNode::create();
    root->addChild(bars, 0);
    picture = engine::Sprite::create();
    root->addChild(picture, 1);
    closeButton = engine::Sprite::create(kCloseButton);
    root->addChild(closeButton, 2);
}

VideoPlayer::~VideoPlayer() {
    closeSound();  // before the decoder it reads from
}

void VideoPlayer::openSound() {
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    VideoDecoder* source = decoder.get();
    const bool wait = virtualClock;
    soundStream = audio.openStream(audioRate, [source, wait](int16_t* out, size_t frames) {
        return source->readAudio(out, frames, wait);
    });
    // Held until the first picture is on screen, so that sound and pictures start together.
    audio.pauseStream(soundStream, true);
}

void VideoPlayer::closeSound() {
    if (soundStream == 0) return;
    engine::AudioEngine::getInstance().closeStream(
        soundStream);  // no call of the source after this
    soundStream = 0;
}

void VideoPlayer::play(const std::string& source, Ended endedIn) {
    if (isPlaying()) end("");
    ended = std::move(endedIn);
    time = 0.0;
    droppedPictures = 0;
    closePressed = false;
    laidOutFor = engine::Size();
    texture.reset();
    picture->setVisible(false);
    lastSoundClock = 0.0;
    const engine::Renderer* renderer = engine::Renderer::getInstance();
    audioRate = engine::AudioEngine::getInstance().getStreamRate();
    const bool cpuDrawn = renderer != nullptr && renderer->drawsOnTheCpu();
    const bool rgba = pictures == Pictures::Rgba || (pictures == Pictures::ForRenderer && cpuDrawn);
    // RGBA pictures are made at the frame's size, to be drawn pixel for pixel. YUV ones are
    // scaled by the renderer; only a video far larger than the frame (twice as wide or high)
    // is scaled down before it goes up.
    const int limit = rgba ? 1 : 2;
    decoder = std::make_unique<VideoDecoder>(
        source, rgba ? VideoDecoder::Pixels::Rgba : VideoDecoder::Pixels::Yuv, audioRate,
        renderer ? limit * renderer->getFrameWidth() : 0,
        renderer ? limit * renderer->getFrameHeight() : 0);
    openSound();
}

double VideoPlayer::nextTime(float dt) {
    if (soundStream != 0 && decoder->hasAudio()) {
        const double clock = engine::AudioEngine::getInstance().getStreamSeconds(soundStream);
        // The sound moves on: it is the clock. Missing or stalled sound: the frames' time.
        if (clock > lastSoundClock) {
            lastSoundClock = clock;
            return std::max(clock, 0.0);
        }
    }
    return time + dt;
}

void VideoPlayer::end(const std::string& failure) {
    droppedPictures = decoder ? decoder->droppedPictures() : droppedPictures;
    if (decoder)
        ENGINE_LOGD(kTag, "ended at %.2f s (sound %.2f s), %d pictures dropped", time,
                    soundStream != 0
                        ? engine::AudioEngine::getInstance().getStreamSeconds(soundStream)
                        : 0.0,
                    decoder->droppedPictures());
    closeSound();
    decoder.reset();  // joins the decoder thread
    Ended callback = std::move(ended);
    ended = nullptr;
    if (callback) callback(failure);
}

bool VideoPlayer::onCloseButton(const engine::Vec2& world) const {
    return closeButton->getBoundingBox().containsPoint(world);
}

void VideoPlayer::overlayToBackground(bool background) {
    inBackground = background;
    // The sound starts with the first picture; until then it stays held anyway.
    if (texture) engine::AudioEngine::getInstance().pauseStream(soundStream, background);
}

bool VideoPlayer::stepOverlay(float dt, const std::vector<engine::SceneManager::TakenInput>& input) {
    using Kind = engine::SceneManager::TakenInput::Kind;
    if (inBackground)
        return false;  // the last picture stays; the decoder waits with its queue full
    for (const auto& e : input) {
        const bool closing = (e.kind == Kind::Key && e.code == engine::KeyCode::Back && !e.pressed) ||
                             (e.kind == Kind::TouchUp && closePressed && onCloseButton(e.world));
        if (closing) {
            end("");
            return false;
        }
        if (e.kind == Kind::TouchDown) closePressed = onCloseButton(e.world);
    }
    // The app's return to the foreground resumes its frames and music: while the video
    // covers the app they stay stopped, as playVideo left them.
    engine::SceneManager& sm = engine::SceneManager::getInstance();
    if (sm.isAnimating()) sm.stopAnimation();
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    if (audio.isBackgroundMusicPlaying()) audio.pauseBackgroundMusic();
    std::optional<VideoDecoder::Picture> next;
    if (texture) {
        time = nextTime(dt);
        next = decoder->pictureAt(time, virtualClock);
    } else if ((next = decoder->nextPicture(virtualClock))) {
        // The first picture starts the clock (however long the opening took) and the sound.
        time = next->seconds;
        lastSoundClock = 0.0;
        audio.pauseStream(soundStream, false);
    }
    const bool changed = next.has_value();
    if (next) show(*next);
    if (decoder->isOver()) {
        end(decoder->failure());
        return false;
    }
    return layout() || changed;
}

void VideoPlayer::show(const VideoDecoder::Picture& next) {
    const engine::Rect whole(0.f, 0.f, static_cast<float>(next.width),
                             static_cast<float>(next.height));
    if (texture && texture->getPixelsWide() == next.width &&
        texture->getPixelsHigh() == next.height && texture->isYuv() != next.rgba) {
        if (next.rgba) {
            texture->update(next.planes[0], whole);
        } else {
            texture->updateYuv(next.planes[0], next.strides[0], next.planes[1], next.strides[1],
                               next.planes[2], next.strides[2]);
        }
        return;
    }
    if (next.rgba) {
        texture = engine::Texture2D::createWithData(next.planes[0], next.width, next.height);
        texture->setOpaque(true);
    } else {
        texture = engine::Texture2D::createYuv(next.width, next.height);
        texture->updateYuv(next.planes[0], next.strides[0], next.planes[1], next.strides[1],
                           next.planes[2], next.strides[2]);
    }
    picture->setTexture(texture);
    picture->setTextureRect(whole);
    picture->setVisible(true);
    laidOutFor = engine::Size();  // placed and barred anew for the new picture
}

bool VideoPlayer::layout() {
    const engine::SceneManager& sm = engine::SceneManager::getInstance();
    const engine::Size visible = sm.getVisibleSize();
    const bool moved = visible.width != laidOutFor.width || visible.height != laidOutFor.height;
    laidOutFor = visible;
    if (!moved) return false;
    const engine::Vec2 origin = sm.getVisibleOrigin();
    const engine::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);
    const engine::Vec2 far(origin.x + visible.width, origin.y + visible.height);
    const engine::Color4F black{0.f, 0.f, 0.f, 1.f};
    // A frame cleared to black has its bars already.
    const engine::Renderer* renderer = engine::Renderer::getInstance();
    bars->setVisible(!renderer || !(renderer->getClearColor() == black));
    bars->clear();
    if (texture) {
        const float w = static_cast<float>(texture->getPixelsWide());
        const float h = static_cast<float>(texture->getPixelsHigh());
        const float scale = std::min(visible.width / w, visible.height / h);
        picture->setPosition(centre);
        picture->setScale(scale);
        // Drawn pixel for pixel (an RGBA picture made at the frame's size): the nearest
        // texel is the same picture, and cheaper to draw than a blend of four.
        const bool pixelForPixel = std::fabs(scale / sm.getDesignScale() - 1.f) < 0.01f;
        texture->setFilter(pixelForPixel ? engine::Texture2D::Filter::Nearest
                                         : engine::Texture2D::Filter::Linear);
        // Bars above and below (a wide video) or left and right (a tall one).
        const float barWidth = (visible.width - w * scale) / 2,
                    barHeight = (visible.height - h * scale) / 2;
        if (barHeight > 0.f) {
            bars->drawSolidRect(origin, {far.x, origin.y + barHeight + 1},
                                black);  // 1 under the picture: no seam
            bars->drawSolidRect({origin.x, far.y - barHeight - 1}, far, black);
        }
        if (barWidth > 0.f) {
            bars->drawSolidRect(origin, {origin.x + barWidth + 1, far.y}, black);
            bars->drawSolidRect({far.x - barWidth - 1, origin.y}, far, black);
        }
    } else {
        bars->drawSolidRect(origin, far, black);
    }
    const engine::Size button = closeButton->getContentSize();
    closeButton->setPosition(origin.x + kCloseMargin + button.width / 2,
                             origin.y + visible.height - kCloseMargin - button.height / 2);
    return moved;
}

engine::Node* VideoPlayer::overlayContent() {
    return root;
}
