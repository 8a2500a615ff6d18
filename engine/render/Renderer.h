#pragma once
// Draws frames through SDL's 2-D renderer. Every frame is first drawn into an offscreen
// target of the frame size, so the pixels of the last complete frame can be read back at any
// time (by render commands, touch handlers or the headless host's screenshots). A window
// renderer then copies that target to the window; a headless one keeps it. A frame that is
// all moving pictures (a video) may skip the target and its copy (renderFrameToWindow).
//
// Backends: "opengl" (in a window, or headless through SDL's offscreen video driver with
// Mesa's llvmpipe where there is no GPU) and "software" (SDL's software renderer on a plain
// surface, the last resort). The chosen backend is logged when the renderer is made.
//
// Coordinates handed to the drawing functions are world design units (origin at the bottom
// left, y up); the renderer maps them onto the pixels of the current target. One renderer is
// current at a time (the last one made); textures upload themselves to it on first use.
// Making a renderer, or resizing its frame, sets the scene manager's frame size.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scene/SceneManager.h"

namespace engine {

class Node;
class Texture2D;

class Renderer : public FrameRenderer {
public:
    enum class Backend { Auto, OpenGL, Software };

    /// One corner of a triangle: world position, colour (multiplies the texture) and texture
    /// coordinate (0..1 across the texture, (0, 0) its top left).
    struct Vertex {
        Vec2 position;
        Color4B color;
        Vec2 texCoord;
    };

    /// A headless renderer with a frame of `width` × `height` pixels. Auto tries the GL
    /// renderer of SDL's offscreen driver and falls back to the software one. Answers null
    /// (with an error line) when no backend can be made.
    static std::unique_ptr<Renderer> createHeadless(int width, int height,
                                                    Backend backend = Backend::Auto);
    /// A renderer for an existing SDL window, given by its SDL window id (the host owns the
    /// window). The frame size follows the window's drawable size (see resizeFrame).
    static std::unique_ptr<Renderer> createForWindow(uint32_t sdlWindowId,
                                                     Backend backend = Backend::Auto);
    /// The current renderer, or null when none exists (one per process: the host's window or
    /// offscreen frame, which textures and render targets belong to).
    static Renderer* getInstance();
    /// Which backends can be made headless on this machine (Auto excluded); probes by making
    /// a tiny renderer of each kind. The current renderer, if any, stays current.
    static std::vector<Backend> availableHeadlessBackends();
    static const char* backendName(Backend backend);

    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Backend getBackend() const;
    /// "opengl" or "software".
    const char* getBackendName() const { return backendName(getBackend()); }
    /// True for the software backend and for a GL driver that rasterises on the CPU (Mesa's
    /// llvmpipe on a machine without a GPU): there, every pixel a shader samples costs CPU
    /// time, so a video is better converted to RGBA at its drawn size than drawn from YUV.
    bool drawsOnTheCpu() const;

    // --- Frames -----------------------------------------------------------------------------
    /// Clears the frame target, visits `scene` (may be null), runs the queued render
    /// commands in global z-order, then shows the frame (window renderers present it).
    void renderFrame(Node* scene) override;
    /// As renderFrame, but a window renderer draws `scene` straight into the window, without
    /// the frame target and the copy of it: for a frame that changes all over every time (a
    /// video covering the app). The frame target catches up only when it is read back
    /// (readPixels, saveFrame), by drawing `scene` (kept until the next renderFrame) once more
    /// into it; showAgain draws it into the window again. `scene` must draw the same picture
    /// each time it is visited; its render commands draw into the window too (what they read
    /// back is the frame before). A headless renderer draws it as renderFrame does.
    void renderFrameToWindow(Node* scene);
    /// Shows the last complete frame again, as it was (a window that was covered is
    /// uncovered); nothing for a headless renderer.
    void showAgain();
    /// Frame size in pixels.
    int getFrameWidth() const;
    int getFrameHeight() const;
    /// Changes the frame size (the window was resized); the content is lost.
    void resizeFrame(int width, int height);
    /// Where a window renderer shows the frame: a rectangle of the window's drawable pixels
    /// (origin at the top left), the rest cleared to black bars. Width or height 0 (the
    /// default): the whole window.
    void setPresentRect(int x, int y, int width, int height);
    /// Colour the frame is cleared to before drawing (default opaque black).
    void setClearColor(const Color4F& color);
    const Color4F& getClearColor() const;
    /// Waits until every drawing call so far has been carried out (GL work included).
    void finish();

    // --- Render commands --------------------------------------------------------------------
    /// Queues `fn` to run once, after the drawing of the next frame rendered (or of the frame
    /// being rendered, when called while drawing). Commands run in ascending global z-order,
    /// equal ones in order of adding; the frame target is current while they run.
    void addCommand(float globalZOrder, std::function<void()> fn);

    // --- Read-back --------------------------------------------------------------------------
    /// Pixels of the last complete frame: `width` × `height` from pixel (x, y) counted from
    /// the bottom-left corner, as 8-bit RGBA, rows bottom row first (Image.h: row order). Empty on
    /// failure or when the rectangle leaves the frame.
    std::vector<uint8_t> readPixels(int x, int y, int width, int height);
    /// The whole last complete frame, as readPixels.
    std::vector<uint8_t> readPixels();
    /// All pixels of a render-target texture, as readPixels.
    std::vector<uint8_t> readTargetPixels(Texture2D* target);
    /// Saves the last complete frame to PNG or JPEG (by extension), without alpha.
    bool saveFrame(const std::string& path);

    // --- Drawing, for nodes -----------------------------------------------------------------
    /// A triangle list (3 vertices per triangle), alpha-blended onto the current target.
    /// `texture` null draws flat colour.
    void drawTriangles(const Vertex* vertices, size_t count, const Texture2D* texture);
    /// A textured quad: world corners and texture coordinates in the order bottom left,
    /// bottom right, top right, top left; every corner tinted with `color`.
    struct Quad {
        Vec2 corners[4];
        Vec2 texCoords[4];
        Color4B color;
    };
    /// Quads of one texture, drawn in order (in one batch where the backend allows; the
    /// software backend draws upright ones with its rotating copy and splits large ones
    /// into a grid).
    void drawQuads(const Texture2D* texture, const Quad* quads, size_t count);
    void drawQuad(const Texture2D* texture, const Vec2 (&corners)[4], const Vec2 (&texCoords)[4],
                  const Color4B& color);

    /// Makes a render target texture current: world design units (0, 0) .. `worldSize` map
    /// onto its pixels. Targets nest; popTarget returns to the previous one (or the frame).
    void pushTarget(Texture2D* target, const Size& worldSize);
    void popTarget();
    /// Clears the current target to the colour (channels 0..1), ignoring blending.
    void clearTarget(const Color4F& color);

    /// For the engine's texture code: the SDL_Renderer behind this renderer and a number
    /// that changes whenever a new SDL renderer is made (textures of an older one are gone).
    void* getNativeRenderer() const;
    static uint64_t getGeneration();

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
