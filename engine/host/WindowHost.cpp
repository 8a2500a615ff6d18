#include "engine/host/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {

constexpr const char* TAG = "WindowHost";
constexpr double LONGEST_FRAME = 0.25;  // seconds; longer pauses (a debugger, a drag of the
                                        // window) do not make the app jump ahead

bool isBackKey(SDL_Keycode key) {
    return key == SDLK_ESCAPE || key == SDLK_BACKSPACE;
}

}  // namespace

struct WindowHost::Impl {
    SDL_Window* window = nullptr;
    std::map<SDL_FingerID, int> fingers;  // SDL finger → touch id (1, 2, …; 0 is the mouse)
    bool mouseDown = false;
    Uint64 frameStart = 0;  // performance counter at the start of the frame being drawn
    Uint64 last = 0;        // … and of the previous one

    /// Window coordinates → frame pixels (they differ on high-density screens).
    Vec2 mouseToFrame(const Renderer& renderer, int x, int y) const {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        return {float(x) * float(renderer.getFrameWidth()) / float(w),
                float(y) * float(renderer.getFrameHeight()) / float(h)};
    }

    int touchId(SDL_FingerID finger) {
        auto it = fingers.find(finger);
        if (it != fingers.end()) return it->second;
        int id = 1;
        for (const auto& [f, used] : fingers) id = std::max(id, used + 1);
        fingers[finger] = id;
        return id;
    }

    void handle(WindowHost& host, const SDL_Event& e);
};

WindowHost::WindowHost(std::unique_ptr<Renderer> renderer, std::unique_ptr<Impl> impl)
    : Host(std::move(renderer)), _impl(std::move(impl)) {}

WindowHost::~WindowHost() {
    destroyRenderer();  // the renderer draws into the window: it goes first
    SDL_DestroyWindow(_impl->window);
}

std::unique_ptr<WindowHost> WindowHost::create(const Options& options) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ENGINE_LOGE(TAG, "cannot start SDL video: %s", SDL_GetError());
        return nullptr;
    }
    // Mouse and touches stay apart: the mouse is finger 0, touches are their own fingers.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    auto impl = std::make_unique<Impl>();
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    auto open = [&](Uint32 extra) {
        return SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                flags | extra);
    };
    Renderer::Backend backend = options.backend;
    if (backend != Renderer::Backend::Software) impl->window = open(SDL_WINDOW_OPENGL);
    // Without GL (or when asked to) the window is drawn by the software renderer.
    if (!impl->window && backend != Renderer::Backend::OpenGL) {
        impl->window = open(0);
        backend = Renderer::Backend::Software;
    }
    if (!impl->window) {
        ENGINE_LOGE(TAG, "cannot open a window: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer =
        Renderer::createForWindow(SDL_GetWindowID(impl->window), backend);
    if (!renderer) {
        SDL_DestroyWindow(impl->window);
        return nullptr;
    }
    AudioEngine::getInstance().useSdlBackend();
    return std::unique_ptr<WindowHost>(new WindowHost(std::move(renderer), std::move(impl)));
}

void WindowHost::Impl::handle(WindowHost& host, const SDL_Event& e) {
    Renderer& renderer = host.getRenderer();
    switch (e.type) {
        case SDL_QUIT:
            host.requestQuit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown = true;
                host.queueTouchDown(0, mouseToFrame(renderer, e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown) host.queueTouchMove(0, mouseToFrame(renderer, e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                mouseDown = false;
                host.queueTouchUp(0, mouseToFrame(renderer, e.button.x, e.button.y));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 pixel(e.tfinger.x * float(renderer.getFrameWidth()),
                             e.tfinger.y * float(renderer.getFrameHeight()));
            const int id = touchId(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN)
                host.queueTouchDown(id, pixel);
            else if (e.type == SDL_FINGERMOTION)
                host.queueTouchMove(id, pixel);
            else {
                host.queueTouchUp(id, pixel);
                fingers.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (isBackKey(e.key.keysym.sym) && !e.key.repeat) host.queueBackKey(true);
            break;
        case SDL_KEYUP:
            if (isBackKey(e.key.keysym.sym)) host.queueBackKey(false);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                host.enterBackground();
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                       e.window.event == SDL_WINDOWEVENT_SHOWN) {
                host.enterForeground();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // Uncovered: while frames are stopped (a paused video, the background)
                // nothing else would draw the window again.
                renderer.showAgain();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int w = 0, h = 0;
                SDL_GetRendererOutputSize(static_cast<SDL_Renderer*>(renderer.getNativeRenderer()),
                                          &w, &h);
                if (w > 0 && h > 0) renderer.resizeFrame(w, h);
            }
            break;
        default:
            break;
    }
}

void WindowHost::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) _impl->handle(*this, e);
}

float WindowHost::nextFrameDelta() {
    Impl& d = *_impl;
    const double frequency = double(SDL_GetPerformanceFrequency());
    d.frameStart = SDL_GetPerformanceCounter();
    if (d.last == 0) d.last = d.frameStart;
    const double dt = std::min(double(d.frameStart - d.last) / frequency, LONGEST_FRAME);
    d.last = d.frameStart;
    return float(dt);
}

void WindowHost::afterFrame() {
    // Wait out what is left of the frame interval, handing each touch to the app as it
    // arrives: a note starts within a sound buffer of the touch, not a frame later.
    const double frequency = double(SDL_GetPerformanceFrequency());
    const double interval = SceneManager::getInstance().getAnimationInterval();
    for (;;) {
        const double spent = double(SDL_GetPerformanceCounter() - _impl->frameStart) / frequency;
        const double left = interval - spent;
        if (left <= 0.001) break;
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, int(left * 1000.0))) continue;
        _impl->handle(*this, e);
        deliverInputNow();
    }
}

}  // namespace engine
