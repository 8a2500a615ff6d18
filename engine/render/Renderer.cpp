#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {

constexpr const char* TAG = "Renderer";
// Largest side, in pixels, of one textured piece on the software backend: its triangle
// code misbehaves when a large texture is drawn onto a large triangle.
constexpr float SOFTWARE_PIECE = 128.f;
/// At most this many pieces a side: a quad far larger than the frame (or with corners that are
/// not finite) still draws with a bounded number of triangles.
constexpr float SOFTWARE_MAX_PIECES = 128.f;

/// Pieces along an extent of `pixels`, 1 to SOFTWARE_MAX_PIECES.
int pieces(float pixels) {
    const float n = std::ceil(pixels / SOFTWARE_PIECE);
    return n >= 1.f ? int(std::min(n, SOFTWARE_MAX_PIECES)) : 1;  // NaN gives 1
}

Renderer* g_current = nullptr;
uint64_t g_generation = 0;

/// Asking for a renderer by name switches SDL's batching of drawing calls off (it is on when
/// SDL picks the renderer itself); our drawing goes only through SDL, so batching is safe.
void enableBatching() {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
}

int findDriver(const char* name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
    }
    return -1;
}

/// Video for the offscreen GL renderer: SDL's offscreen driver, unless video already runs.
bool initOffscreenVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENGINE_LOGW(TAG, "offscreen video driver unavailable: %s", SDL_GetError());
        return false;
    }
    return true;
}

/// Whether the GL context just made (current) rasterises on the CPU.
bool glDrawsOnTheCpu() {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name =
        getString ? reinterpret_cast<const char*>(getString(GL_RENDERER_NAME)) : nullptr;
    if (!name) return false;
    const std::string renderer = name;
    return renderer.find("llvmpipe") != std::string::npos ||
           renderer.find("softpipe") != std::string::npos ||
           renderer.find("Software Rasterizer") != std::string::npos;
}

uint8_t toByte(float channel) {
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.f, 1.f) * 255.f));
}

}  // namespace

struct Renderer::Impl {
    Backend backend = Backend::Software;
    SDL_Window* window = nullptr;  // the host's window, or our hidden one (headless GL)
    bool ownsWindow = false;
    bool presents = false;           // copies the frame to the window
    bool cpuRaster = false;          // drawsOnTheCpu
    SDL_Surface* surface = nullptr;  // headless software target
    SDL_Renderer* sdl = nullptr;
    SDL_Texture* frame = nullptr;
    /// The scene last drawn straight into the window (renderFrameToWindow), whose frame
    /// target then lags behind; null while the frame target holds the last frame.
    RefPtr<Node> direct;
    int width = 0;
    int height = 0;
    Color4F clearColor{0.f, 0.f, 0.f, 1.f};

    /// World design units → pixels of one target.
    /// A part of a quad in its own coordinates (0..1 along its edges from corner 0).
    struct Range {
        float u0 = 0.f, u1 = 1.f, v0 = 0.f, v1 = 1.f;
    };
    /// The part of a quad (world corners) that can reach the current target, with a margin;
    /// the whole quad when it is not a parallelogram on screen. False when none of it can.
    bool visibleRange(const Vec2 (&corners)[4], Range& range) const;

    struct Target {
        SDL_Texture* texture = nullptr;  // null: the window
        float scaleX = 1.f, scaleY = 1.f;
        float originX = 0.f, originY = 0.f;
        float heightPixels = 0.f;
        float offsetX = 0.f, offsetY = 0.f;  // pixels of the target where the mapping starts
    };
    std::vector<Target> targets;
    bool inFrame = false;
    SDL_Rect presentRect{0, 0, 0, 0};  // of the window; empty: all of it

    struct Command {
        float z;
        std::function<void()> fn;
    };
    std::vector<Command> commands;
    std::vector<SDL_Vertex> scratch;

    ~Impl() {
        direct.reset();  // its textures go while their renderer is still there
        if (frame) SDL_DestroyTexture(frame);
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
        if (window && ownsWindow) SDL_DestroyWindow(window);
    }

    bool makeFrame() {
        if (frame) SDL_DestroyTexture(frame);
        frame =
            SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!frame) {
            ENGINE_LOGE(TAG, "cannot make a %dx%d frame target: %s", width, height, SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        SceneManager::getInstance().setFrameSize(Size(float(width), float(height)));
        return true;
    }

    Target frameTarget() const {
        const SceneManager& sm = SceneManager::getInstance();
        const float pixelsPerUnit = 1.f / sm.getDesignScale();
        const Vec2 origin = sm.getVisibleOrigin();
        return {frame, pixelsPerUnit, pixelsPerUnit, origin.x, origin.y, float(height)};
    }

    /// Where the frame shows in the window: the present rectangle, else all of the window.
    SDL_Rect shownRect() const {
        if (presentRect.w > 0 && presentRect.h > 0) return presentRect;
        SDL_Rect all{0, 0, 0, 0};
        SDL_GetWindowSizeInPixels(window, &all.w, &all.h);
        return all;
    }

    /// The window as the target of a frame: the frame's mapping, moved and scaled onto the
    /// part of the window that shows the frame.
    Target windowTarget() const {
        const SDL_Rect shown = shownRect();
        Target t = frameTarget();
        t.texture = nullptr;
        t.scaleX *= float(shown.w) / float(width);
        t.scaleY *= float(shown.h) / float(height);
        t.heightPixels = float(shown.h);
        t.offsetX = float(shown.x);
        t.offsetY = float(shown.y);
        return t;
    }

    void bindTop() {
        SDL_Texture* top = targets.empty() ? frame : targets.back().texture;
        SDL_SetRenderTarget(sdl, top);
        if (top == nullptr) {
            const SDL_Rect shown = shownRect();
            SDL_RenderSetClipRect(sdl, &shown);  // nothing of the frame on the bars
        }
    }

    SDL_Vertex convert(const Vertex& v, const Target& t) const {
        SDL_Vertex out;
        out.position.x = t.offsetX + (v.position.x - t.originX) * t.scaleX;
        out.position.y = t.offsetY + t.heightPixels - (v.position.y - t.originY) * t.scaleY;
        out.color = {v.color.r, v.color.g, v.color.b, v.color.a};
        out.tex_coord = {v.texCoord.x, v.texCoord.y};
        return out;
    }

    /// Pixels of a target texture (rows bottom-up), from pixel (x, y) counted from its
    /// bottom-left corner.
    std::vector<uint8_t> read(SDL_Texture* texture, int textureHeight, int x, int y, int w, int h);

    /// A textured quad as SDL_RenderCopyEx draws it.
    struct Copy {
        SDL_Rect src;
        SDL_FRect dst;
        double degrees;
        SDL_RendererFlip flip;
    };
    /// The copy that draws the quad when it is an upright (turned in quarter turns, scaled,
    /// flipped) rectangle of the texture; false when it is not one.
    bool uprightCopy(const Texture2D* texture, const Vec2 (&corners)[4], const Vec2 (&texCoords)[4],
                     Copy& out) const;

    Target currentTarget() const { return targets.empty() ? frameTarget() : targets.back(); }

    /// Draws `scene` and the queued render commands into the frame target, or straight into
    /// the window (a window renderer only): black bars, the frame's part cleared to the clear
    /// colour. What it drew into stays bound.
    void draw(Renderer& renderer, Node* scene, bool toWindow);
    /// Draws the scene last drawn straight into the window again: into the window (shown), or
    /// into the frame target, which is then up to date again. The render commands queued for
    /// the next frame wait for it.
    void redraw(Renderer& renderer, bool toWindow);

    /// A window renderer copies the frame target to the window; the frame stays the target.
    void present() {
        if (presents) {
            SDL_SetRenderTarget(sdl, nullptr);
            const bool whole = presentRect.w <= 0 || presentRect.h <= 0;
            if (!whole) {
                SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
                SDL_RenderClear(sdl);
            }
            SDL_RenderCopy(sdl, frame, nullptr, whole ? nullptr : &presentRect);
            SDL_RenderPresent(sdl);
        }
        SDL_SetRenderTarget(sdl, frame);
    }
};

// --- Creation ------------------------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {
    ++g_generation;
    g_current = this;
    SDL_SetRenderDrawBlendMode(_impl->sdl, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
    if (g_current == this) g_current = nullptr;
    if (SceneManager::getInstance().getFrameRenderer() == this)
        SceneManager::getInstance().setFrameRenderer(nullptr);
}

Renderer* Renderer::getInstance() {
    return g_current;
}
uint64_t Renderer::getGeneration() {
    return g_generation;
}

const char* Renderer::backendName(Backend backend) {
    switch (backend) {
        case Backend::OpenGL:
            return "opengl";
        case Backend::Software:
            return "software";
        case Backend::Auto:
            break;
    }
    return "auto";
}

std::unique_ptr<Renderer> Renderer::createHeadless(int width, int height, Backend backend) {
    ENGINE_ASSERT(width > 0 && height > 0, "Renderer: frame size must be positive");
    enableBatching();
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;

    if (backend != Backend::Software && initOffscreenVideo()) {
        const int driver = findDriver("opengl");
        impl->window =
            SDL_CreateWindow("trel-headless", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        impl->ownsWindow = true;
        if (impl->window && driver >= 0)
            impl->sdl = SDL_CreateRenderer(impl->window, driver,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (impl->sdl) {
            impl->backend = Backend::OpenGL;
            impl->cpuRaster = glDrawsOnTheCpu();
        } else {
            ENGINE_LOGW(TAG, "no offscreen GL renderer: %s", SDL_GetError());
            if (impl->window) SDL_DestroyWindow(impl->window);
            impl->window = nullptr;
        }
    }
    if (!impl->sdl && backend != Backend::OpenGL) {
        impl->surface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (impl->surface) impl->sdl = SDL_CreateSoftwareRenderer(impl->surface);
        impl->backend = Backend::Software;
    }
    if (!impl->sdl) {
        ENGINE_LOGE(TAG, "no headless renderer (%s): %s", backendName(backend), SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer(std::move(impl)));
    if (!r->_impl->makeFrame()) return nullptr;
    ENGINE_LOGI(TAG, "headless %dx%d frame, renderer \"%s\"", width, height, r->getBackendName());
    return r;
}

std::unique_ptr<Renderer> Renderer::createForWindow(uint32_t sdlWindowId, Backend backend) {
    enableBatching();
    auto impl = std::make_unique<Impl>();
    impl->window = SDL_GetWindowFromID(sdlWindowId);
    impl->presents = true;
    if (!impl->window) {
        ENGINE_LOGE(TAG, "no window with id %u", sdlWindowId);
        return nullptr;
    }
    if (backend != Backend::Software) {
        const int driver = findDriver("opengl");
        if (driver >= 0)
            impl->sdl = SDL_CreateRenderer(impl->window, driver,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        impl->backend = Backend::OpenGL;
        if (impl->sdl) impl->cpuRaster = glDrawsOnTheCpu();
        if (!impl->sdl) ENGINE_LOGW(TAG, "no GL renderer for the window: %s", SDL_GetError());
    }
    if (!impl->sdl && backend != Backend::OpenGL) {
        impl->sdl = SDL_CreateRenderer(impl->window, findDriver("software"),
                                       SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        impl->backend = Backend::Software;
    }
    if (!impl->sdl) {
        ENGINE_LOGE(TAG, "no renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GetRendererOutputSize(impl->sdl, &impl->width, &impl->height);
    std::unique_ptr<Renderer> r(new Renderer(std::move(impl)));
    if (!r->_impl->makeFrame()) return nullptr;
    ENGINE_LOGI(TAG, "window %dx%d frame, renderer \"%s\"", r->_impl->width, r->_impl->height,
                r->getBackendName());
    return r;
}

std::vector<Renderer::Backend> Renderer::availableHeadlessBackends() {
    std::vector<Backend> out;
    // Probing makes renderers, which become current and set the frame size: keep the
    // caller's.
    Renderer* previous = g_current;
    const uint64_t generation = g_generation;
    const Size frameSize = SceneManager::getInstance().getFrameSize();
    for (Backend b : {Backend::OpenGL, Backend::Software}) {
        auto probe = createHeadless(8, 8, b);
        if (probe && probe->getBackend() == b) out.push_back(b);
    }
    g_current = previous;
    g_generation = generation;
    SceneManager::getInstance().setFrameSize(frameSize);
    return out;
}

Renderer::Backend Renderer::getBackend() const {
    return _impl->backend;
}
bool Renderer::drawsOnTheCpu() const {
    return _impl->backend == Backend::Software || _impl->cpuRaster;
}
void* Renderer::getNativeRenderer() const {
    return _impl->sdl;
}

// --- Frames --------------------------------------------------------------------------------

int Renderer::getFrameWidth() const {
    return _impl->width;
}
int Renderer::getFrameHeight() const {
    return _impl->height;
}

void Renderer::resizeFrame(int width, int height) {
    ENGINE_ASSERT(width > 0 && height > 0, "Renderer: frame size must be positive");
    if (width == _impl->width && height == _impl->height) return;
    _impl->width = width;
    _impl->height = height;
    _impl->targets.clear();
    _impl->makeFrame();
}

void Renderer::setPresentRect(int x, int y, int width, int height) {
    _impl->presentRect = {x, y, width, height};
}

void Renderer::setClearColor(const Color4F& color) {
    _impl->clearColor = color;
}

const Color4F& Renderer::getClearColor() const {
    return _impl->clearColor;
}

void Renderer::Impl::draw(Renderer& renderer, Node* scene, bool toWindow) {
    ENGINE_ASSERT(targets.empty(), "Renderer: a render target was left pushed");
    targets.assign(1, toWindow ? windowTarget() : frameTarget());
    inFrame = true;
    if (toWindow) {
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_RenderSetClipRect(sdl, nullptr);
        const SDL_Rect shown = shownRect();
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        if (shown.x == 0 && shown.y == 0 && shown.w == w && shown.h == h) {
            renderer.clearTarget(clearColor);  // no bars
        } else {
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, toByte(clearColor.r), toByte(clearColor.g),
                                   toByte(clearColor.b), toByte(clearColor.a));
            SDL_RenderFillRect(sdl, &shown);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        }
        bindTop();
    } else {
        bindTop();
        renderer.clearTarget(clearColor);
    }
    if (scene) scene->visit(renderer, AffineTransform::identity());

    std::vector<Command> queued;
    queued.swap(commands);
    std::stable_sort(queued.begin(), queued.end(),
                     [](const Command& a, const Command& b) { return a.z < b.z; });
    for (auto& c : queued) {
        bindTop();
        c.fn();
    }
    targets.clear();
    inFrame = false;
    if (toWindow) SDL_RenderSetClipRect(sdl, nullptr);
}

void Renderer::Impl::redraw(Renderer& renderer, bool toWindow) {
    const RefPtr<Node> scene = direct;
    if (!toWindow) direct.reset();
    std::vector<Command> waiting;
    waiting.swap(commands);
    draw(renderer, scene.get(), toWindow);
    if (toWindow) {
        SDL_RenderPresent(sdl);
        SDL_SetRenderTarget(sdl, frame);
    }
    // Ahead of any a command of this drawing queued.
    waiting.insert(waiting.end(), std::make_move_iterator(commands.begin()),
                   std::make_move_iterator(commands.end()));
    commands.swap(waiting);
}

void Renderer::renderFrame(Node* scene) {
    Impl& d = *_impl;
    d.direct.reset();
    d.draw(*this, scene, false);
    d.present();
    // Nothing presents a headless frame, so nothing would make the GL driver work off its
    // queue: every frame's calls (and the memory they hold) would pile up until a
    // screenshot. Waiting for each frame keeps that at one frame's worth.
    if (!d.presents && d.backend != Backend::Software) finish();
}

void Renderer::renderFrameToWindow(Node* scene) {
    Impl& d = *_impl;
    if (!d.presents) {
        renderFrame(scene);
        return;
    }
    d.direct = scene;
    d.draw(*this, scene, true);
    SDL_RenderPresent(d.sdl);
    SDL_SetRenderTarget(d.sdl, d.frame);
}

void Renderer::showAgain() {
    Impl& d = *_impl;
    if (d.inFrame) return;
    if (d.direct) {
        d.redraw(*this, true);
        return;
    }
    d.present();
}

void Renderer::finish() {
    SDL_RenderFlush(_impl->sdl);
    // Reading a pixel back waits for the GPU (or llvmpipe) to finish every queued call.
    uint8_t pixel[4];
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(_impl->sdl, &one, SDL_PIXELFORMAT_RGBA32, pixel, 4);
}

void Renderer::addCommand(float globalZOrder, std::function<void()> fn) {
    _impl->commands.push_back({globalZOrder, std::move(fn)});
}

// --- Read-back -----------------------------------------------------------------------------

std::vector<uint8_t> Renderer::Impl::read(SDL_Texture* texture, int textureHeight, int x, int y,
                                          int w, int h) {
    SDL_Texture* previous = SDL_GetRenderTarget(sdl);
    SDL_SetRenderTarget(sdl, texture);
    std::vector<uint8_t> topDown(size_t(w) * h * 4);
    const SDL_Rect rect{x, textureHeight - y - h, w, h};
    const int failed =
        SDL_RenderReadPixels(sdl, &rect, SDL_PIXELFORMAT_RGBA32, topDown.data(), w * 4);
    SDL_SetRenderTarget(sdl, previous);
    if (failed) {
        ENGINE_LOGW(TAG, "read-back failed: %s", SDL_GetError());
        return {};
    }
    return flipRows(topDown.data(), w, h);
}

std::vector<uint8_t> Renderer::readPixels(int x, int y, int width, int height) {
    Impl& d = *_impl;
    if (d.direct && !d.inFrame) d.redraw(*this, false);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > d.width || y + height > d.height)
        return {};
    return d.read(d.frame, d.height, x, y, width, height);
}

std::vector<uint8_t> Renderer::readTargetPixels(Texture2D* target) {
    ENGINE_ASSERT(target && target->isRenderTarget(),
                  "Renderer: readTargetPixels needs a render target");
    auto* tex = static_cast<SDL_Texture*>(target->getNativeTexture());
    if (!tex) return {};
    const int w = target->getPixelsWide(), h = target->getPixelsHigh();
    return _impl->read(tex, h, 0, 0, w, h);
}

std::vector<uint8_t> Renderer::readPixels() {
    return readPixels(0, 0, _impl->width, _impl->height);
}

bool Renderer::saveFrame(const std::string& path) {
    const int w = _impl->width, h = _impl->height;
    const std::vector<uint8_t> bottomUp = readPixels();
    if (bottomUp.empty()) return false;
    const std::vector<uint8_t> topDown = flipRows(bottomUp.data(), w, h);
    Image image;
    image.initWithRawData(topDown.data(), topDown.size(), w, h);
    return image.saveToFile(path, true);
}

// --- Drawing -------------------------------------------------------------------------------

void Renderer::drawTriangles(const Vertex* vertices, size_t count, const Texture2D* texture) {
    ENGINE_ASSERT(count % 3 == 0, "Renderer: a triangle list needs 3 vertices per triangle");
    if (count == 0) return;
    Impl& d = *_impl;
    SDL_Texture* tex = nullptr;
    if (texture) {
        tex = static_cast<SDL_Texture*>(texture->getNativeTexture());
        if (!tex) return;
    }
    const Impl::Target t = d.currentTarget();
    d.scratch.resize(count);
    for (size_t i = 0; i < count; ++i) d.scratch[i] = d.convert(vertices[i], t);
    SDL_RenderGeometry(d.sdl, tex, d.scratch.data(), int(count), nullptr, 0);
}

void Renderer::drawQuad(const Texture2D* texture, const Vec2 (&corners)[4],
                        const Vec2 (&texCoords)[4], const Color4B& color) {
    const Quad quad{{corners[0], corners[1], corners[2], corners[3]},
                    {texCoords[0], texCoords[1], texCoords[2], texCoords[3]},
                    color};
    drawQuads(texture, &quad, 1);
}

void Renderer::drawQuads(const Texture2D* texture, const Quad* quads, size_t count) {
    Impl& d = *_impl;
    const bool software = d.backend == Backend::Software && texture;
    std::vector<Vertex> vertices;
    vertices.reserve(count * 6);
    // Bilinear interpolation over a quad gives the corners and coordinates of its pieces.
    auto at = [](const Vec2(&q)[4], float u, float v) {
        const Vec2 bottom = q[0] + (q[1] - q[0]) * u;
        const Vec2 top = q[3] + (q[2] - q[3]) * u;
        return bottom + (top - bottom) * v;
    };
    for (const Quad* q = quads; q != quads + count; ++q) {
        int columns = 1, rows = 1;
        Impl::Range range;  // the part of the quad drawn, in its own coordinates 0..1
        if (software) {
            // The software triangle code ignores how texture coordinates turn on a quad that
            // is upright on screen and samples tiny textures wrongly: upright rectangles go
            // through its rotating copy instead (after what is queued, to keep the order),
            // anything else through a grid of small triangles.
            if (Impl::Copy copy; d.uprightCopy(texture, q->corners, q->texCoords, copy)) {
                drawTriangles(vertices.data(), vertices.size(), texture);
                vertices.clear();
                auto* native = static_cast<SDL_Texture*>(texture->getNativeTexture());
                if (!native) return;
                SDL_SetTextureColorMod(native, q->color.r, q->color.g, q->color.b);
                SDL_SetTextureAlphaMod(native, q->color.a);
                SDL_RenderCopyExF(d.sdl, native, &copy.src, &copy.dst, copy.degrees, nullptr,
                                  copy.flip);
                SDL_SetTextureColorMod(native, 255, 255, 255);
                SDL_SetTextureAlphaMod(native, 255);
                continue;
            }
            const Impl::Target t = d.currentTarget();
            if (!d.visibleRange(q->corners, range)) continue;  // nothing of it on the target
            const float across = std::max(
                (q->corners[1] - q->corners[0]).length() * t.scaleX,
                std::fabs(q->texCoords[1].x - q->texCoords[0].x) * float(texture->getPixelsWide()));
            const float up = std::max(
                (q->corners[3] - q->corners[0]).length() * t.scaleY,
                std::fabs(q->texCoords[3].y - q->texCoords[0].y) * float(texture->getPixelsHigh()));
            columns = pieces(across * (range.u1 - range.u0));
            rows = pieces(up * (range.v1 - range.v0));
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const float uw = range.u1 - range.u0, vh = range.v1 - range.v0;
                const float u0 = range.u0 + uw * float(c) / columns, u1 = range.u0 + uw * float(c + 1) / columns;
                const float v0 = range.v0 + vh * float(r) / rows, v1 = range.v0 + vh * float(r + 1) / rows;
                const Vertex bl{at(q->corners, u0, v0), q->color, at(q->texCoords, u0, v0)};
                const Vertex br{at(q->corners, u1, v0), q->color, at(q->texCoords, u1, v0)};
                const Vertex tr{at(q->corners, u1, v1), q->color, at(q->texCoords, u1, v1)};
                const Vertex tl{at(q->corners, u0, v1), q->color, at(q->texCoords, u0, v1)};
                vertices.insert(vertices.end(), {bl, br, tr, bl, tr, tl});
            }
        }
    }
    drawTriangles(vertices.data(), vertices.size(), texture);
}

bool Renderer::Impl::visibleRange(const Vec2 (&corners)[4], Range& range) const {
    range = Range();
    const Target t = currentTarget();
    Vec2 s[4];
    for (int i = 0; i < 4; ++i) {
        const SDL_Vertex v = convert({corners[i], Color4B(), Vec2()}, t);
        s[i] = {v.position.x, v.position.y};
    }
    // A parallelogram on screen (what a node's transform makes of a quad): p = s0 + u e1 + v e3.
    const Vec2 e1 = s[1] - s[0], e3 = s[3] - s[0];
    const double det = double(e1.x) * e3.y - double(e3.x) * e1.y;
    if (!std::isfinite(det) || std::fabs(det) < 1e-3 || (s[0] + e1 + e3 - s[2]).length() > 1.f)
        return true;  // drawn whole, in its bounded pieces
    SDL_Rect view{};
    SDL_RenderGetViewport(sdl, &view);
    // The target with a margin of one piece, in the quad's own coordinates.
    const float m = SOFTWARE_PIECE;
    const Vec2 box[4] = {{-m, -m}, {float(view.w) + m, -m}, {float(view.w) + m, float(view.h) + m},
                         {-m, float(view.h) + m}};
    double u0 = 1e30, u1 = -1e30, v0 = 1e30, v1 = -1e30;
    for (const Vec2& b : box) {
        const double dx = double(b.x) - s[0].x, dy = double(b.y) - s[0].y;
        const double u = (dx * e3.y - dy * e3.x) / det, v = (dy * e1.x - dx * e1.y) / det;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    range = {float(std::clamp(u0, 0.0, 1.0)), float(std::clamp(u1, 0.0, 1.0)),
             float(std::clamp(v0, 0.0, 1.0)), float(std::clamp(v1, 0.0, 1.0))};
    return range.u1 > range.u0 && range.v1 > range.v0;
}

bool Renderer::Impl::uprightCopy(const Texture2D* texture, const Vec2 (&corners)[4],
                                 const Vec2 (&texCoords)[4], Copy& out) const {
    const Target t = currentTarget();
    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    Vec2 screen[4], tex[4];
    for (int i = 0; i < 4; ++i) {
        const SDL_Vertex v = convert({corners[i], Color4B(), texCoords[i]}, t);
        screen[i] = {v.position.x, v.position.y};
        tex[i] = {texCoords[i].x * tw, texCoords[i].y * th};
    }
    // The linear map A with screen_i − screen_0 = A · (tex_i − tex_0), from corners 1 and 3.
    const Vec2 t1 = tex[1] - tex[0], t3 = tex[3] - tex[0];
    const Vec2 s1 = screen[1] - screen[0], s3 = screen[3] - screen[0];
    const float det = t1.x * t3.y - t3.x * t1.y;
    if (std::fabs(det) < 1e-6f) return false;
    // Columns of A: where one texture pixel along x and along y lands on screen.
    const Vec2 ax{(s1.x * t3.y - s3.x * t1.y) / det, (s1.y * t3.y - s3.y * t1.y) / det};
    const Vec2 ay{(s3.x * t1.x - s1.x * t3.x) / det, (s3.y * t1.x - s1.y * t3.x) / det};
    const Vec2 t2 = tex[2] - tex[0];
    const Vec2 predicted = ax * t2.x + ay * t2.y;
    const float lx = ax.length(), ly = ay.length();
    if (lx < 1e-6f || ly < 1e-6f || std::fabs(ax.dot(ay)) > 1e-3f * lx * ly ||
        (predicted - (screen[2] - screen[0])).length() > 0.01f)
        return false;

    const float minU = std::min({tex[0].x, tex[1].x, tex[2].x, tex[3].x});
    const float minV = std::min({tex[0].y, tex[1].y, tex[2].y, tex[3].y});
    const float maxU = std::max({tex[0].x, tex[1].x, tex[2].x, tex[3].x});
    const float maxV = std::max({tex[0].y, tex[1].y, tex[2].y, tex[3].y});
    const SDL_Rect src{int(std::lround(minU)), int(std::lround(minV)),
                       int(std::lround(maxU - minU)), int(std::lround(maxV - minV))};
    if (src.w <= 0 || src.h <= 0) return false;
    const float dw = lx * float(src.w), dh = ly * float(src.h);
    // The source rectangle's centre lands on the screen at the quad's centre.
    const Vec2 centre = (screen[0] + screen[2]) * 0.5f;
    const SDL_FRect dst{centre.x - dw * 0.5f, centre.y - dh * 0.5f, dw, dh};
    // The rotating copy first makes a picture of the whole destination, also of what lies
    // outside the target: one far larger than the target (a layout's scale gone wild) would
    // take hundreds of megabytes, so it goes through the bounded triangles instead.
    SDL_Rect view{};
    SDL_RenderGetViewport(sdl, &view);
    if (!(double(dw) * double(dh) <= 4.0 * std::max(view.w, 1) * std::max(view.h, 1)))
        return false;
    const float angle = std::atan2(ax.y, ax.x);
    // Truly turned quads are cheaper as triangles (the rotating copy makes a turned copy of
    // the picture every time); only upright ones (in quarter turns) need the copy.
    const float quarters = angle / (std::numbers::pi_v<float> / 2.f);
    if (std::fabs(quarters - std::round(quarters)) > 1e-4f) return false;
    // Texture y turned by the angle points along +y unless the picture is mirrored.
    const float yAfterTurn = -std::sin(angle) * ay.x + std::cos(angle) * ay.y;
    out = {src, dst, double(angle) * 180.0 / std::numbers::pi,
           yAfterTurn < 0.f ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE};
    return true;
}

void Renderer::pushTarget(Texture2D* target, const Size& worldSize) {
    ENGINE_ASSERT(target && target->isRenderTarget(), "Renderer: pushTarget needs a render target");
    Impl& d = *_impl;
    if (d.targets.empty()) d.targets.push_back(d.frameTarget());
    auto* tex = static_cast<SDL_Texture*>(target->getNativeTexture());
    const float pw = float(target->getPixelsWide()), ph = float(target->getPixelsHigh());
    d.targets.push_back({tex, pw / worldSize.width, ph / worldSize.height, 0.f, 0.f, ph});
    d.bindTop();
}

void Renderer::popTarget() {
    Impl& d = *_impl;
    ENGINE_ASSERT(d.targets.size() >= 2, "Renderer: popTarget without pushTarget");
    d.targets.pop_back();
    d.bindTop();
    // Outside a frame the base entry was made by pushTarget; drop it again.
    if (d.targets.size() == 1 && !d.inFrame) d.targets.clear();
}

void Renderer::clearTarget(const Color4F& color) {
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(_impl->sdl, &mode);
    SDL_SetRenderDrawColor(_impl->sdl, toByte(color.r), toByte(color.g), toByte(color.b),
                           toByte(color.a));
    SDL_RenderClear(_impl->sdl);
    SDL_SetRenderDrawBlendMode(_impl->sdl, mode);
}

}  // namespace engine
