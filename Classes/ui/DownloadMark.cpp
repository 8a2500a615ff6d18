/*
 * Shows a ring, a badge or a retry picture over a thumbnail, or nothing. init() builds all the
 * parts once; afterwards each state change goes through show(), which only switches visibility, so
 * at most one part is seen at a time. showProgress() also redraws the arc from scratch first. The
 * thumbnail's size is read once, in placeOn(), so a later change of its content size does not move
 * the mark.
 */
#include "Classes/ui/DownloadMark.h"

#include <algorithm>
#include <cmath>

#include "engine/render/DrawNode.h"
#include "engine/render/Sprite.h"

namespace {
constexpr const char* TRACK = "commons/download/ring_track.png";
constexpr const char* BADGE = "commons/download/badge.png";
constexpr const char* RETRY = "commons/download/retry.png";
constexpr engine::Color4F FILL_COLOUR{1.0f, 0.85f, 0.25f, 1.0f};
// The arc is drawn as round-ended segments, one per few degrees: smooth at this size.
constexpr int SEGMENTS_PER_TURN = 90;
constexpr float BADGE_INSET = 26.0f;  // from the thumbnail's upper right corner
constexpr double PI = 3.14159265358979323846;

// A picture, or an empty sprite when it cannot be loaded (the mark then shows less, never
// breaks the thumbnail).
engine::Sprite* picture(const char* file) {
    // The callers use the result without a null check, so a failed load must still yield a node.
    engine::Sprite* sprite = engine::Sprite::create(file);
    return sprite ? sprite : engine::Sprite::create();
}
}  // namespace

DownloadMark* DownloadMark::create() {
    return engine::create<DownloadMark>();
}

DownloadMark* DownloadMark::attachTo(engine::Node* thumbnail) {
    DownloadMark* mark = create();
    mark->placeOn(thumbnail);
    thumbnail->addChild(mark);
    return mark;
}

bool DownloadMark::init() {
    if (!Node::init()) return false;
    ring = engine::Node::create();
    ring->addChild(picture(TRACK));
    fill = engine::DrawNode::create();
    ring->addChild(fill);
    addChild(ring);
    badge = picture(BADGE);
    addChild(badge);
    retry = picture(RETRY);
    addChild(retry);
    // The state is already None here; the call is needed to hide the three new parts.
    show(State::None);
    return true;
}

void DownloadMark::placeOn(const engine::Node* thumbnail) {
    // Children of a sprite are placed from its lower left corner.
    const engine::Size size = thumbnail->getContentSize();
    setPosition(size.width * 0.5f, size.height * 0.5f);
    // Relative to the mark, which sits in the middle: on a 200 by 160 thumbnail the mark is at
    // (100, 80) and the badge at (74, 54) from it, 26 short of the corner both ways.
    badge->setPosition(size.width * 0.5f - BADGE_INSET, size.height * 0.5f - BADGE_INSET);
}

void DownloadMark::showProgress(float value) {
    progress = std::clamp(value, 0.0f, 1.0f);
    drawRing();
    show(State::Downloading);
}

void DownloadMark::showOnDevice() {
    show(State::OnDevice);
}

void DownloadMark::showFailed() {
    show(State::Failed);
}

void DownloadMark::showNothing() {
    show(State::None);
}

void DownloadMark::show(State shown) {
    state = shown;
    ring->setVisible(state == State::Downloading);
    badge->setVisible(state == State::OnDevice);
    retry->setVisible(state == State::Failed);
}

void DownloadMark::drawRing() {
    fill->clear();
    // Rounding up keeps the last partial segment: 0.505 of a turn is 45.45 segments, so 46 are
    // drawn. Progress 0 gives none and leaves the track bare.
    const int segments = static_cast<int>(std::ceil(progress * SEGMENTS_PER_TURN));
    auto point = [](double turn) {
        // Clockwise from twelve o'clock (y up).
        const double angle = PI * 0.5 - turn * 2.0 * PI;
        return engine::Vec2(static_cast<float>(std::cos(angle) * RING_RADIUS),
                            static_cast<float>(std::sin(angle) * RING_RADIUS));
    };
    for (int i = 0; i < segments; ++i) {
        const double from = static_cast<double>(i) / SEGMENTS_PER_TURN;
        // The last segment is cut at the exact progress: for 0.505 it runs from 0.5 to 0.505
        // instead of to 46/90, about 0.511.
        const double to =
            std::min(static_cast<double>(i + 1) / SEGMENTS_PER_TURN, static_cast<double>(progress));
        fill->drawSegment(point(from), point(to), RING_THICKNESS * 0.5f, FILL_COLOUR);
    }
}

engine::Node* DownloadMark::getRing() const {
    return ring;
}
engine::Node* DownloadMark::getBadge() const {
    return badge;
}
engine::Node* DownloadMark::getRetryMark() const {
    return retry;
}
