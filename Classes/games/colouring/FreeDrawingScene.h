#pragma once
// The free drawing game: the child draws with a finger over a template, in the paint of the
// selected can, with a round brush of "traceRadius" points, into an opaque white surface the
// size of the visible screen (the templates lie above it). The palette, page turns, camera
// and exit are the painting screen's (ColouringFrame); a page turn erases the drawing.
//
// Content: bundle "PARK_COLORS", layout and configuration "freeDrawing/freeDrawing.xml".

#include <memory>
#include <string>

#include "Classes/games/GamePrelude.h"
#include "Classes/games/colouring/ColouringFrame.h"
#include "engine/scene/Scene.h"

namespace engine {
class DrawNode;
class RenderTexture;
class Touch;
}  // namespace engine
class CfgReader;
class UiBuilder;

class FreeDrawingScene : public engine::Layer {
public:
    using PaintCan = ColouringFrame::PaintCan;

    static constexpr const char* SCENE_ID = "FreeDrawingScene";
    static constexpr GameInfo GAME{"freedrawing", "PARK_COLORS", "freeDrawing/freeDrawing.xml",
                                   true,          "FreeDrawing", GameInfo::Tracking::ShowOnly};
    FreeDrawingScene();
    ~FreeDrawingScene() override;
    /// Layout and configuration errors are raised.
    bool init() override;

    void setupCanvas();
    void changeColorCallback(const std::string& name) { frame->changeColorCallback(name); }
    void changeBackgroundCallback(const std::string& argument);
    void update(float dt) override;
    void listenToForeground();

    // For tests.
    ColouringFrame& getFrame() { return *frame; }
    engine::RenderTexture* getRenderTexture() const { return renderTexture; }
    float getTraceRadius() const { return traceRadius; }

private:
    void setupTouchListeners();
    /// One round-ended segment from lastPoint to currentPoint; counts one use of the paint.
    void drawSegment();
    void clearSurface();

    GamePrelude prelude;
    const CfgReader* config = nullptr;               // the prelude's
    UiBuilder* builder = nullptr;                    // child of the layer
    engine::RenderTexture* renderTexture = nullptr;  // child of "renderingTexture"
    engine::DrawNode* brush = nullptr;               // child of renderTexture
    std::unique_ptr<ColouringFrame> frame;
    engine::Vec2 lastPoint, currentPoint;
    float traceRadius = 0.0f;
    unsigned visibleWidth = 0, visibleHeight = 0;
};
