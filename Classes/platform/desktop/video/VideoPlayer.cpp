// VideoPlayer: the overlay's nodes (black bars, the picture, the close button) and the clock.
#include "Classes/platform/desktop/video/VideoPlayer.h"

#include <algorithm>
#include <cstdint>

#include "Classes/platform/desktop/video/VideoDecoder.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace {

constexpr const char* kCloseButton = "commons/btn_back.png";
constexpr float kCloseMargin = 16.f;  // design units from the top left corner

}  // namespace

VideoPlayer::VideoPlayer(bool virtualClockIn) : virtualClock(virtualClockIn) {
    root = engine::Node::create();
    // A 2 × 2 black picture stretched over the frame: the bars around the video.
    const uint8_t black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    bars = engine::Sprite::createWithTexture(engine::Texture2D::createWithData(black, 2, 2));
    root->addChild(bars, 0);
    picture = engine::Sprite::create();
    root->addChild(picture, 1);
    closeButton = engine::Sprite::create(kCloseButton);
    root->addChild(closeButton, 2);
}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::play(const std::string& source, Ended endedIn) {
    if (isPlaying()) end("");
    ended = std::move(endedIn);
    time = 0.0;
    droppedPictures = 0;
    closePressed = false;
    texture.reset();
    picture->setVisible(false);
    decoder = std::make_unique<VideoDecoder>(source);
}

void VideoPlayer::end(const std::string& failure) {
    droppedPictures = decoder ? decoder->droppedPictures() : droppedPictures;
    decoder.reset();  // joins the decoder thread
    Ended callback = std::move(ended);
    ended = nullptr;
    if (callback) callback(failure);
}

bool VideoPlayer::onCloseButton(const engine::Vec2& world) const {
    return closeButton->getBoundingBox().containsPoint(world);
}

void VideoPlayer::stepOverlay(float dt, const std::vector<engine::SceneManager::TakenInput>& input) {
    using Kind = engine::SceneManager::TakenInput::Kind;
    for (const auto& e : input) {
        if (e.kind == Kind::Key && e.code == engine::KeyCode::Back && !e.pressed) return end("");
        if (e.kind == Kind::TouchDown) closePressed = onCloseButton(e.world);
        if (e.kind == Kind::TouchUp && closePressed && onCloseButton(e.world)) return end("");
    }
    time += dt;
    if (std::optional<VideoDecoder::Picture> next = decoder->pictureAt(time, virtualClock)) {
        const engine::Rect whole(0.f, 0.f, static_cast<float>(next->width), static_cast<float>(next->height));
        if (texture && texture->getPixelsWide() == next->width && texture->getPixelsHigh() == next->height) {
            texture->update(next->rgba.data(), whole);
        } else {
            texture = engine::Texture2D::createWithData(next->rgba.data(), next->width, next->height);
            picture->setTexture(texture);
            picture->setTextureRect(whole);
        }
        picture->setVisible(true);
    }
    if (decoder->isOver()) return end(decoder->failure());
    layout();
}

void VideoPlayer::layout() {
    const engine::SceneManager& sm = engine::SceneManager::getInstance();
    const engine::Size visible = sm.getVisibleSize();
    const engine::Vec2 origin = sm.getVisibleOrigin();
    const engine::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);
    bars->setPosition(centre);
    bars->setScale(visible.width / 2, visible.height / 2);
    if (texture) {
        const float w = static_cast<float>(texture->getPixelsWide());
        const float h = static_cast<float>(texture->getPixelsHigh());
        picture->setPosition(centre);
        picture->setScale(std::min(visible.width / w, visible.height / h));
    }
    const engine::Size button = closeButton->getContentSize();
    closeButton->setPosition(origin.x + kCloseMargin + button.width / 2,
                             origin.y + visible.height - kCloseMargin - button.height / 2);
}

engine::Node* VideoPlayer::overlayContent() {
    return root;
}
