#include "engine/host/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/host/AppLifecycle.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {

constexpr const char* TAG = "WindowHost";
constexpr double LONGEST_FRAME = 0.25;  // seconds; longer pauses (a debugger, a drag of the
                                        // window) do not make the app jump ahead

bool isBackKey(SDL_Keycode key) { return key == SDLK_ESCAPE || key == SDLK_BACKSPACE; }

}  // namespace

struct WindowHost::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<Renderer> renderer;
    AppLifecycle lifecycle;
    std::atomic<bool> quit{false};
    std::map<SDL_FingerID, int> fingers;  // SDL finger → touch id (1, 2, …; 0 is the mouse)
    bool mouseDown = false;

    ~Impl() {
        SceneManager& sm = SceneManager::getInstance();
        if (sm.getFrameRenderer() == renderer.get()) sm.setFrameRenderer(nullptr);
        renderer.reset();
        if (window) SDL_DestroyWindow(window);
    }

    /// Window coordinates → frame pixels (they differ on high-density screens).
    Vec2 mouseToFrame(int x, int y) const {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        return {float(x) * float(renderer->getFrameWidth()) / float(w),
                float(y) * float(renderer->getFrameHeight()) / float(h)};
    }

    int touchId(SDL_FingerID finger) {
        auto it = fingers.find(finger);
        if (it != fingers.end()) return it->second;
        int id = 1;
        for (const auto& [f, used] : fingers) id = std::max(id, used + 1);
        fingers[finger] = id;
        return id;
    }

    void handle(const SDL_Event& e);
};

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
WindowHost::~WindowHost() = default;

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
                                SDL_WINDOWPOS_CENTERED, options.width, options.height, flags | extra);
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
    impl->renderer = Renderer::createForWindow(SDL_GetWindowID(impl->window), backend);
    if (!impl->renderer) return nullptr;
    SceneManager::getInstance().setFrameRenderer(impl->renderer.get());
    AudioEngine::getInstance().useSdlBackend();
    return std::unique_ptr<WindowHost>(new WindowHost(std::move(impl)));
}

void WindowHost::setBackgroundCallback(std::function<void()> callback) {
    _impl->lifecycle.setBackgroundCallback(std::move(callback));
}

void WindowHost::setForegroundCallback(std::function<void()> callback) {
    _impl->lifecycle.setForegroundCallback(std::move(callback));
}

Renderer& WindowHost::getRenderer() { return *_impl->renderer; }

void WindowHost::requestQuit() { _impl->quit = true; }

void WindowHost::Impl::handle(const SDL_Event& e) {
    SceneManager& sm = SceneManager::getInstance();
    switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown = true;
                sm.queueTouchDown(0, mouseToFrame(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown) sm.queueTouchMove(0, mouseToFrame(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                mouseDown = false;
                sm.queueTouchUp(0, mouseToFrame(e.button.x, e.button.y));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 pixel(e.tfinger.x * float(renderer->getFrameWidth()),
                             e.tfinger.y * float(renderer->getFrameHeight()));
            const int id = touchId(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) sm.queueTouchDown(id, pixel);
            else if (e.type == SDL_FINGERMOTION) sm.queueTouchMove(id, pixel);
            else {
                sm.queueTouchUp(id, pixel);
                fingers.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (isBackKey(e.key.keysym.sym) && !e.key.repeat) sm.queueKey(KeyCode::Back, true);
            break;
        case SDL_KEYUP:
            if (isBackKey(e.key.keysym.sym)) sm.queueKey(KeyCode::Back, false);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                lifecycle.enterBackground();
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                       e.window.event == SDL_WINDOWEVENT_SHOWN) {
                lifecycle.enterForeground();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int w = 0, h = 0;
                SDL_GetRendererOutputSize(static_cast<SDL_Renderer*>(renderer->getNativeRenderer()),
                                          &w, &h);
                if (w > 0 && h > 0) renderer->resizeFrame(w, h);
            }
            break;
        default: break;
    }
}

int WindowHost::run() {
    Impl& d = *_impl;
    SceneManager& sm = SceneManager::getInstance();
    Uint64 last = SDL_GetPerformanceCounter();
    const double frequency = double(SDL_GetPerformanceFrequency());
    while (!d.quit) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) d.handle(e);
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(double(now - last) / frequency, LONGEST_FRAME);
        last = now;
        sm.drawFrame(float(dt));
        // Sleep away what is left of the frame interval.
        const double spent = double(SDL_GetPerformanceCounter() - now) / frequency;
        const double left = sm.getAnimationInterval() - spent;
        if (left > 0.001) SDL_Delay(Uint32(left * 1000.0));
    }
    return 0;
}

}  // namespace engine
