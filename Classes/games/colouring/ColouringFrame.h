#pragma once
// What the painting and the free drawing screens share: the frame around the picture.
// - The palette: the layout's paint cans on a ring along the bottom, each with a shadow and
//   a heart (shown on the selected can, which wiggles); the screen moves the ring itself, with
//   the finger while it is on the palette and afterwards with a spring towards `snapX` and a
//   damping of the speed the finger left.
// - Template cycling over the layout's "template" + N nodes.
// - The camera button's screenshot sequence: the buttons and the palette hide for the frame
//   captured and come back in the frame after it, so the saved picture is the picture only.
// - The fingers: each touch is followed by its id from down to up. The first finger that
//   starts on the palette band holds the palette (only it scrolls it or picks a can); every
//   other finger works on the picture as if the palette finger were not there.
// - Usage counts, sent as tracking events when the child leaves by the exit button.
//
// A plain object owned by its screen and made while the screen is built, after the layout;
// the layout nodes it keeps belong to the scene tree. Missing layout nodes or configuration
// entries raise std::runtime_error naming them, so the screen is not built. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Classes/ui/DragList.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {
class Layer;
class Node;
class Sprite;
class Texture2D;
}  // namespace engine
class CfgReader;
class GamePrelude;
class UiBuilder;

class ColouringFrame {
public:
    /// One paint can of the palette (made by engine::create<PaintCan>(can, shadow, name)).
    /// The can's user data points to it.
    class PaintCan : public engine::Ref {
    public:
        bool init(engine::Node* can_, engine::Sprite* shadow_, std::string name_) {
            can = can_;
            shadow = shadow_;
            name = std::move(name_);
            return true;
        }
        engine::Node* can = nullptr;       // layout node; not retained
        engine::Sprite* shadow = nullptr;  // in the scene tree; not retained
        std::string name;                  // the can's node id
    };

    /// `labelPrefix` starts every tracking label ("PAINTING_", "DRAWING_"). `prelude` is the
    /// screen's, already open (its layout, configuration and bundle directory are the frame's);
    /// `screen` and `prelude` must outlive the frame.
    ColouringFrame(engine::Layer* screen, const GamePrelude& prelude, std::string labelPrefix);
    ~ColouringFrame();
    ColouringFrame(const ColouringFrame&) = delete;
    ColouringFrame& operator=(const ColouringFrame&) = delete;

    /// Throws std::runtime_error("Layout node NAME missing in FILE") for the first of `ids`
    /// the layout lacks, and for a layout without "template0" or "paintCan0".
    void requireNodes(const std::vector<std::string>& ids, const std::string& file) const;
    /// Takes "paintCanShadow" and "paintCanHeart" out of the tree, keeping them until
    /// setupDragList has their textures.
    void detachCanPictures();
    /// Counts the "template" + N nodes (templateScreenshots[N] ← 0 each).
    void countTemplates();

    /// Steps 2–5 of a template change: hides the current template, steps to the next ("next")
    /// or the previous (any other text), shows it; a non-empty argument counts and plays the
    /// page sound.
    void cycleTemplate(const std::string& argument);

    /// The ring of cans (hearts, shadows, paints, positions).
    void setupDragList();
    void populateDragList(DragList* list, engine::Node* row);
    /// colors[name] ← the configuration's "color_" + index (hexadecimal RRGGBB).
    void loadPaletteColor(const std::string& name, int index);
    /// Selects a paint: sound, colour, count, wiggle and heart.
    void changeColorCallback(const std::string& name);
    void screenshotCallback(const std::string& argument);
    void takeScreenshot() { screenshotState = 1; }
    void updateTouchX(float x);
    void updateShadows();

    /// The palette's motion for one frame of `dt` seconds (only while no finger is on it).
    void paletteMotion(float dt);
    /// Spins the palette in at the screen's start with `velocity` points a frame: once it has
    /// slowed down, the spring pulls the selected can (not merely the nearest one) into the
    /// slot at `snapX`, so the child sees the paint that is selected. A finger on the palette
    /// ends that.
    void spinIn(float velocity);
    /// One step of the screenshot sequence (every frame).
    void screenshotStep();

    /// Registers the builder callbacks "screenshot" (handled here), "changeBackground" (the
    /// screen's `changeBackground`, which gets the item id) and "undo" (the screen's `undo`);
    /// "exit" is the prelude's, which the screen points at exitCallback.
    void registerCallbacks(std::function<void(const std::string&)> changeBackground,
                           std::function<void()> undo);
    /// Calls `handler` on the custom event "event_come_to_foreground" (the drawing surface
    /// was made again) while the screen lives.
    void listenToForeground(std::function<void()> handler);
    /// Calls `handler` on the custom event "event_come_to_background" while the screen lives.
    void listenToBackground(std::function<void()> handler);

    /// What a finger does from its touch down to its lift.
    enum class Finger {
        Picture,  // draws or fills
        Palette,  // holds the palette: scrolls it, or picks a can on a tap
        Idle,     // began on the palette band while another finger held it: does nothing
    };
    /// Touch `id` beginning at `at` (the screen's node space): none outside the screen (the
    /// touch is refused), otherwise the finger's role (see Finger).
    std::optional<Finger> touchBegan(int id, const engine::Vec2& at);
    /// Whether a y (the screen's node space) lies in the open palette band.
    bool inPaletteBand(float y) const;
    /// The palette finger moving scrolls the palette.
    void paletteTouchMoved(float x);
    /// The palette finger lifting at (x, y) in node space and `viewX` in view coordinates: a
    /// tap (the finger moved less than 20 points) selects the can nearest the release.
    void paletteTouchEnded(float x, float y, float viewX);
    /// The palette finger's touch was cancelled: the palette is free again, nothing picked.
    void paletteTouchCancelled() { paletteFinger.reset(); }
    /// Id of the finger holding the palette, if one does.
    std::optional<int> getPaletteFinger() const { return paletteFinger; }
    /// One use of the selected paint.
    void countUse() { ++colorUses[currentColorName]; }

    /// The screen's own controls on the picture, in design units from the lower left of the
    /// visible area: the palette row (the bottom 110 units), the exit and camera boxes (120 ×
    /// 100 in the top corners) and the undo button's box. They neither block nor start fills.
    std::vector<engine::Rect> controlBoxes() const;
    /// Whether a point (the screen's node space) lies on one of the controlBoxes.
    bool onControls(const engine::Vec2& at) const;
    /// The "can't" sound: there is nothing left to undo.
    void playCant();

    /// Sends the usage counts and leaves through the prelude (the exit sound, the park selector).
    void exitCallback();

    /// D + `file` (D the bundle's directory).
    std::string bundleFile(const std::string& file) const { return bundleDir + file; }

    // State the screens and the tests read.
    const engine::Color4B& getCurrentColor() const { return currentColor; }
    const std::string& getCurrentColorName() const { return currentColorName; }
    const std::map<std::string, engine::Color4B>& getColors() const { return colors; }
    const std::map<std::string, uint32_t>& getColorUses() const { return colorUses; }
    const std::map<std::string, uint32_t>& getColorClicks() const { return colorClicks; }
    const std::map<uint32_t, uint32_t>& getTemplateScreenshots() const {
        return templateScreenshots;
    }
    int getTemplateCount() const { return templateCount; }
    int getCurrentTemplate() const { return currentTemplate; }
    void setCurrentTemplate(int index) { currentTemplate = index; }
    int getTemplateChanges() const { return templateChanges; }
    int getScreenshotCount() const { return screenshotCount; }
    int getScreenshotState() const { return screenshotState; }
    const std::vector<engine::RefPtr<PaintCan>>& getPaintCans() const { return paintCans; }
    DragList* getDragList() const { return dragList.get(); }
    float getSnapX() const { return snapX; }
    float getPaletteVelocity() const { return paletteVelocity; }
    void setPaletteVelocity(float velocity) { paletteVelocity = velocity; }
    bool isTouchOnPalette() const { return paletteFinger.has_value(); }

    static constexpr float spring = 0.3f;
    static constexpr float damping = 2.5f;
    static constexpr float shadowFadeDistance = 100.0f;
    /// A palette touch moving fewer whole points than this is a tap.
    static constexpr int TAP_LIMIT = 19;
    /// Below this speed (points a frame) the start's spin settles on the selected can.
    static constexpr float SETTLE_SPEED = 10.0f;

private:
    engine::Node* node(const std::string& id) const;
    /// Shows or hides the buttons and the palette (the screenshot sequence).
    void setControlsVisible(bool visible);
    void sendCounts() const;

    engine::Layer* screen;  // observer: the screen owning this frame
    const GamePrelude& prelude;
    UiBuilder* builder;  // observer: child of the screen
    const CfgReader& config;
    std::string bundleDir;
    std::string labelPrefix;
    unsigned visibleWidth = 0;

    std::map<std::string, engine::Color4B> colors;
    engine::Color4B currentColor;
    std::string currentColorName;
    engine::RefPtr<DragList> dragList;
    std::vector<engine::RefPtr<PaintCan>> paintCans;
    engine::RefPtr<engine::Node> shadowPicture, heartPicture;  // until setupDragList
    int templateCount = 0;
    int currentTemplate = 0;
    int screenshotState = 0;
    float touchStartX = 0.0f, touchX = 0.0f, previousTouchX = 0.0f;
    float paletteVelocity = 0.0f;
    std::optional<int> paletteFinger;
    bool settlingOnSelected = false;  // the start's spin, until the selected can is in its slot
    float snapX = 0.0f;
    float spacing = 0.0f;  // between two cans
    std::map<std::string, uint32_t> colorUses;
    std::map<uint32_t, uint32_t> templateScreenshots;
    std::map<std::string, uint32_t> colorClicks;
    int templateChanges = 0;
    int screenshotCount = 0;
};
