#pragma once
// The painting game: a page of a colouring book (a line-drawing template placed by the
// layout), the paint-can palette, page-turn buttons, a camera button and an exit button.
// Tapping the picture floods the tapped area with the selected paint: on the first touch after
// a template is shown the screen is read back and classified (FloodFill), and fills spread in
// time slices (100 ms in the touch, 50 ms per frame) while the canvas sprite above the
// template is re-uploaded at most every 0.05 s.
//
// Every finger is its own: a finger lifting off the picture fills where it lifted, whatever
// the other fingers do (one resting on the palette included). A tap while a fill still runs
// finishes that fill first, so no area is left half painted. The undo button takes the last
// fills back, one a press (FloodFill keeps ten per page); with none left it plays the "can't"
// sound. The canvas lies below the page's lines and is opaque, so a painted area's edge is
// the paint under the line's own soft edge.
//
// Content: bundle "PARK_COLORS", layout and configuration "painting/painting.xml".

#include <memory>
#include <string>

#include "Classes/games/GamePrelude.h"
#include "Classes/games/colouring/ColouringFrame.h"
#include "Classes/games/colouring/FloodFill.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {
class Sprite;
class Texture2D;
class Touch;
}  // namespace engine
class CfgReader;
class UiBuilder;

class PaintingScene : public engine::Layer {
public:
    using PaintCan = ColouringFrame::PaintCan;

    static constexpr const char* SCENE_ID = "PaintingScene";
    static constexpr GameInfo GAME{"painting", "PARK_COLORS", "painting/painting.xml",
                                   true,       "Painting",    GameInfo::Tracking::ShowOnly};
    PaintingScene();
    ~PaintingScene() override;
    /// Layout and configuration errors are raised.
    bool init() override;

    // Picture and fill.
    void initPicture();
    void loadPicture();
    void overridePictureUIElements();
    void drawPicture();
    void floodFill(int x, int y);
    void incrementalFill(int budgetMs);
    void loadNonAdjacentNeighbors();
    void addNonAdjacentNeighbor(const std::string& templateName, const point& a, const point& b,
                                bool both);
    /// Buffer pixel of a touch at `view` (view coordinates: design units, origin top left).
    point bufferPoint(const engine::Vec2& view) const;
    /// The fill's share of a frame.
    void fillStep(float dt);

    // Callbacks and frame.
    void changeBackgroundCallback(const std::string& argument);
    /// Takes the last fill back (a running fill is finished first), or plays "can't".
    void undoCallback();
    void update(float dt) override;
    void listenToForeground() { drawPicture(); }

    // For tests.
    ColouringFrame& getFrame() { return *frame; }
    FloodFill& getFill() { return fill; }
    engine::Sprite* getCanvas() const { return canvas; }
    bool isFilling() const { return filling; }
    bool isPictureLoaded() const { return pictureLoaded; }
    float getScale() const { return scale; }
    int getStep() const { return step; }
    /// Every template's links by template name, as read from the configuration.
    const std::map<std::string, NeighbourMap>& getNeighbourMaps() const { return neighbourMaps; }

    static constexpr int FIRST_BUDGET_MS = 100;
    static constexpr int FRAME_BUDGET_MS = 50;
    static constexpr float REDRAW_SECONDS = 0.05f;
    /// A fill painting more than this share of the page plays the large-area sound.
    static constexpr float LARGE_AREA_SHARE = 0.25f;

private:
    void setupTouchListeners();
    bool touchBegan(engine::Touch* touch);
    void touchMoved(engine::Touch* touch);
    void touchEnded(engine::Touch* touch);
    /// The running fill has spread to its end: last upload, undo step, large-area sound.
    void completeFill();
    /// Spreads a running fill to its end at once (completeFill); nothing when none runs.
    void finishRunningFill();
    /// Plays the large-area sound once a fill has painted more than a quarter of the page.
    void checkLargeArea();

    GamePrelude prelude;
    const CfgReader* config = nullptr;  // the prelude's
    UiBuilder* builder = nullptr;       // child of the layer
    engine::Sprite* canvas = nullptr;   // child of "paintingSprite"
    engine::RefPtr<engine::Texture2D> canvasTexture;
    std::unique_ptr<ColouringFrame> frame;
    std::string bundleDir;

    FloodFill fill;
    int pixelsWidth = 0, pixelsHeight = 0;
    unsigned visibleWidth = 0, visibleHeight = 0;
    float scale = 1.0f;
    bool pictureLoaded = false;
    int step = 1;
    bool filling = false;
    std::map<std::string, NeighbourMap> neighbourMaps;
    const NeighbourMap* currentNeighbours = nullptr;
    float redrawTimer = 0.0f;
    bool largeAreaPlayed = false;                   // during the running fill
    std::map<int, ColouringFrame::Finger> fingers;  // touch id → its role, while down
};
