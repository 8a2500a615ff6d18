#pragma once
// The small picture a thumbnail wears about its bundle's download: a ring that fills clockwise
// from the top while it downloads, a green badge once the bundle is on the device, an orange
// "try again" mark after a failed download, or nothing. It draws only; the screen tells it
// the state (from the catalogue and its progress notices).
//
// Put it on a thumbnail with attachTo(): it becomes the thumbnail's child and follows its
// moves, scale and fading. Sizes are in design units.

#include "engine/scene/Node.h"

namespace engine {
class DrawNode;
class Sprite;
}  // namespace engine

class DownloadMark : public engine::Node {
public:
    enum class State { None, Downloading, OnDevice, Failed };

    /// Radius of the ring's middle line and its thickness.
    static constexpr float RING_RADIUS = 48.0f;
    static constexpr float RING_THICKNESS = 10.0f;

    /// A mark showing nothing, not yet attached (autoreleased).
    static DownloadMark* create();
    /// Makes a mark the child of `thumbnail` (the ring and the retry mark in its middle, the
    /// badge at its upper right corner); answers it (owned by `thumbnail`).
    static DownloadMark* attachTo(engine::Node* thumbnail);

    /// Shows the ring filled to `progress` (clamped to 0..1).
    void showProgress(float progress);
    void showOnDevice();
    void showFailed();
    void showNothing();

    State getState() const { return state; }
    /// The ring's fill while Downloading (0..1).
    float getProgress() const { return progress; }
    /// The parts, for tests and screenshots.
    engine::Node* getRing() const;
    engine::Node* getBadge() const;
    engine::Node* getRetryMark() const;

private:
    friend struct engine::Factory;
    DownloadMark() = default;
    bool init() override;
    void show(State shown);
    void drawRing();
    void placeOn(const engine::Node* thumbnail);

    State state = State::None;
    float progress = 0.0f;
    engine::Node* ring = nullptr;      // child: the track picture and the fill
    engine::DrawNode* fill = nullptr;  // child of ring
    engine::Sprite* badge = nullptr;   // child
    engine::Sprite* retry = nullptr;   // child
};
