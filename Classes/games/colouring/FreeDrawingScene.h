#pragma once
// The free drawing game: the child draws with a finger over a template, in the paint of the
// selected can, with a round brush of "traceRadius" points, into an opaque white surface that
// covers the visible screen at the frame's own pixel size (the templates lie above it). The
// palette, page turns, camera and exit are the painting screen's (ColouringFrame); a page
// turn erases the drawing.
//
// Fingers: every touch draws its own stroke, from its own last point, whatever the other
// fingers do; a finger that starts on the palette only moves the palette.
//
// Undo: the last ten finished strokes are kept as their points (8 bytes a point), and the
// drawing older than them lies in a second surface (`base`) that only ever has strokes added.
// The undo button takes the last finished stroke back by drawing the base again with the
// strokes kept (and the ones still being drawn) over it; with none left it plays "can't".
//
// The drawing stays when the app goes to the background and back; where the platform loses
// the surface meanwhile (its GL context made again), the pixels read out on the way to the
// background are put back.
//
// Content: bundle "PARK_COLORS", layout and configuration "freeDrawing/freeDrawing.xml".

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/games/GamePrelude.h"
#include "Classes/games/colouring/ColouringFrame.h"
#include "engine/base/Ref.h"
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
    /// Finished strokes kept for undo.
    static constexpr size_t UNDO_STEPS = 10;

    FreeDrawingScene();
    ~FreeDrawingScene() override;
    /// Layout and configuration errors are raised.
    bool init() override;

    void setupCanvas();
    void changeColorCallback(const std::string& name) { frame->changeColorCallback(name); }
    void changeBackgroundCallback(const std::string& argument);
    /// Takes the last finished stroke back, or plays "can't".
    void undoCallback();
    void update(float dt) override;
    /// The drawing surface was made again: the drawing read out before is put back.
    void listenToForeground();

    // For tests.
    ColouringFrame& getFrame() { return *frame; }
    engine::RenderTexture* getRenderTexture() const { return renderTexture; }
    float getTraceRadius() const { return traceRadius; }
    size_t undoStepCount() const { return strokes.size(); }
    /// Bytes the kept strokes hold (their points).
    size_t undoBytes() const;

private:
    /// One finger's line: its paint and the points it went through (design units).
    struct Stroke {
        engine::Color4F colour;
        std::vector<engine::Vec2> points;
    };
    struct Pen {
        ColouringFrame::Finger role = ColouringFrame::Finger::Picture;
        Stroke stroke;  // Picture fingers
    };

    void setupTouchListeners();
    void touchBegan(engine::Touch* touch, const engine::Vec2& at);
    void touchMoved(engine::Touch* touch);
    void touchEnded(engine::Touch* touch, bool cancelled);
    /// Adds a point to a finger's stroke and draws the segment from its previous point (a dot
    /// for the first); counts one use of the paint.
    void extend(Pen& pen, const engine::Vec2& at);
    /// A finished stroke becomes an undo step; the oldest beyond ten goes into the base.
    void keep(Stroke stroke);
    /// Draws segments of `stroke` (from point `from` on) into `target`.
    void drawStroke(engine::RenderTexture* target, const Stroke& stroke, size_t from = 0);
    /// Draws `source`'s picture into the surface, covering it.
    void copyInto(engine::RenderTexture* target, engine::RenderTexture* source);
    void clearSurface();
    /// Reads the drawing out before the app goes to the background.
    void saveDrawing();

    GamePrelude prelude;
    const CfgReader* config = nullptr;               // the prelude's
    UiBuilder* builder = nullptr;                    // child of the layer
    engine::RenderTexture* renderTexture = nullptr;  // child of "renderingTexture"
    engine::RefPtr<engine::RenderTexture> base;      // the drawing under the kept strokes
    engine::DrawNode* brush = nullptr;               // child of renderTexture
    std::unique_ptr<ColouringFrame> frame;
    float traceRadius = 0.0f;
    unsigned visibleWidth = 0, visibleHeight = 0;
    int surfaceWidth = 0, surfaceHeight = 0;       // pixels
    std::map<int, Pen> pens;                       // touch id → its finger, while down
    std::deque<Stroke> strokes;                    // finished, oldest first; at most UNDO_STEPS
    std::vector<uint8_t> savedSurface, savedBase;  // while in the background
};
