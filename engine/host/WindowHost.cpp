#include "engine/host/WindowHost.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <map>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/render/MenuFocus.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {

constexpr const char* TAG = "WindowHost";
constexpr double LONGEST_FRAME = 0.25;  // seconds; longer pauses (a debugger, a drag of the
                                        // window) do not make the app jump ahead

constexpr float WHEEL_STEP = 48.f;  // drawable pixels a finger moves per notch of the wheel
constexpr int WHEEL_MOVES = 4;      // moves of one wheel drag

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

    float aspect = 4.f / 3.f;    // of the frame: width / height, as opened
    SDL_Rect shown{0, 0, 0, 0};  // where the frame is shown, in drawable pixels

    /// The window's size in drawable pixels (the renderer's output size would answer the size
    /// of its current target, the frame).
    void drawableSize(int& w, int& h) const { SDL_GetWindowSizeInPixels(window, &w, &h); }

    /// The largest frame of the opened aspect inside the drawable area, centred.
    void fit(Renderer& renderer) {
        int w = 0, h = 0;
        drawableSize(w, h);
        if (w <= 0 || h <= 0) return;
        int frameW = w, frameH = h;
        if (float(w) / float(h) > aspect) {
            frameW = std::max(1, int(float(h) * aspect + 0.5f));
        } else {
            frameH = std::max(1, int(float(w) / aspect + 0.5f));
        }
        shown = {(w - frameW) / 2, (h - frameH) / 2, frameW, frameH};
        ENGINE_LOGI(TAG, "window %dx%d: frame %dx%d at %d,%d", w, h, frameW, frameH, shown.x,
                    shown.y);
        renderer.resizeFrame(frameW, frameH);
        renderer.setPresentRect(shown.x, shown.y, shown.w, shown.h);
    }

    /// A point of the drawable area → frame pixels (a point on a bar goes to the frame's edge).
    Vec2 drawableToFrame(const Renderer& renderer, float x, float y) const {
        const float fx = std::clamp(x - float(shown.x), 0.f, float(renderer.getFrameWidth()));
        const float fy = std::clamp(y - float(shown.y), 0.f, float(renderer.getFrameHeight()));
        return {fx, fy};
    }

    /// Window coordinates → frame pixels (the window's points and the drawable's pixels differ
    /// on high-density screens).
    Vec2 mouseToFrame(const Renderer& renderer, int x, int y) const {
        int w = 1, h = 1, pw = 1, ph = 1;
        SDL_GetWindowSize(window, &w, &h);
        drawableSize(pw, ph);
        return drawableToFrame(renderer, float(x) * float(pw) / float(std::max(w, 1)),
                               float(y) * float(ph) / float(std::max(h, 1)));
    }

    /// The wheel turned by (`x`, `y`) notches: a drag of finger 0 from the pointer, which ends
    /// as a cancelled touch (a button under the pointer is never pressed by it).
    void wheel(WindowHost& host, float x, float y) {
        if (mouseDown || (x == 0.f && y == 0.f)) return;
        int px = 0, py = 0;
        SDL_GetMouseState(&px, &py);
        const Renderer& renderer = host.getRenderer();
        const Vec2 start = mouseToFrame(renderer, px, py);
        const Vec2 step = Vec2(WHEEL_STEP * (y - x), WHEEL_STEP * y) * (1.f / WHEEL_MOVES);
        Vec2 at = start;
        host.queueTouchDown(0, at);
        for (int i = 0; i < WHEEL_MOVES; ++i) {
            at = at + step;
            host.queueTouchMove(0, at);
        }
        host.queueTouchCancel(0, at);
    }

    /// Tab, Shift+Tab and the arrows move the focus over the buttons; Return presses it.
    static void focusKey(const SDL_Keysym& key) {
        MenuFocus& focus = MenuFocus::getInstance();
        switch (key.sym) {
            case SDLK_TAB:
                focus.move((key.mod & KMOD_SHIFT) != 0 ? -1 : 1);
                break;
            case SDLK_RIGHT:
            case SDLK_DOWN:
                focus.move(1);
                break;
            case SDLK_LEFT:
            case SDLK_UP:
                focus.move(-1);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                focus.press();
                break;
            default:
                break;
        }
    }

    void toggleFullscreen(WindowHost& host) {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            ENGINE_LOGW(TAG, "fullscreen: %s", SDL_GetError());
        fit(host.getRenderer());
    }

    // Looks up the finger's touch id, or gives a new finger one more than the highest id in use.
    // While 1 and 3 are down the next finger gets 4, not the free 2; once no finger is down,
    // numbering starts at 1 again.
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
    MenuFocus::getInstance().reset();  // its ring and item belong to the scenes going away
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
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->aspect = float(options.width) / float(options.height);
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
    if (!options.iconFile.empty()) {
        if (SDL_Surface* icon = IMG_Load(options.iconFile.c_str())) {
            SDL_SetWindowIcon(impl->window, icon);
            SDL_FreeSurface(icon);
        } else {
            ENGINE_LOGW(TAG, "no window icon %s: %s", options.iconFile.c_str(), IMG_GetError());
        }
    }
    impl->fit(*renderer);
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
            int pw = 1, ph = 1;
            drawableSize(pw, ph);
            const Vec2 pixel =
                drawableToFrame(renderer, e.tfinger.x * float(pw), e.tfinger.y * float(ph));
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
        case SDL_MOUSEWHEEL:
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                wheel(host, -e.wheel.preciseX, -e.wheel.preciseY);
            } else {
                wheel(host, e.wheel.preciseX, e.wheel.preciseY);
            }
            break;
        case SDL_KEYDOWN:
            if (isBackKey(e.key.keysym.sym) && !e.key.repeat) host.queueBackKey(true);
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) toggleFullscreen(host);
            focusKey(e.key.keysym);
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
                fit(renderer);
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
    // The first frame has no predecessor, so its length comes out as 0.
    if (d.last == 0) d.last = d.frameStart;
    // After a stop of 3 s the frame lasts 0.25 s, and the other 2.75 s are dropped, because last
    // moves on to the present.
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
