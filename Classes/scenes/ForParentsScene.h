#pragma once
// The grown-ups page: a tall page of information scrolled vertically by a finger, with a
// glide after release that slows by 15 % a frame, kept between its laid-out height and the
// height at which its top edge meets the top of the screen. Buttons lead to the website, the
// privacy policy, the credits, the parents' settings and home. A bouncing arrow at the bottom tells
// that the page scrolls, until the page is first moved.

#include "engine/scene/Scene.h"

class UiBuilder;

class ForParentsScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "ForParentsScene";

    bool init() override;
    void update(float dt) override;

    /// Moves the page by delta's y only, kept within [minY, maxY] (lower limit first).
    void moveContentBy(const engine::Vec2& delta);

    engine::Node* getContent() const { return content; }
    float getMinY() const { return minY; }
    float getMaxY() const { return maxY; }
    /// The bouncing scroll hint while it still shows (it goes once the page first moves).
    engine::Node* getScrollHint() const { return scrollHint; }

private:
    void initTouches();
    void showScrollHint(engine::Node* hint);

    UiBuilder* builder = nullptr;    // child of the layer
    engine::Node* content = nullptr;  // the layout node "draggable"
    engine::Node* scrollHint = nullptr;  // the layout node "scrollHint" until the page moves
    engine::Vec2 lastTouch;
    engine::Vec2 velocity;
    float minY = 0.0f;
    float maxY = 0.0f;
    bool touching = false;
};
