// The window host's input and life cycle, on SDL's offscreen video driver (no display
// needed): SDL events are pushed into the queue the host's loop reads.
#include "engine/host/WindowHost.h"

#include <SDL.h>

#include "RenderFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/DrawNode.h"

using namespace engine;
using namespace trel_test;

namespace {

// Each test queues its SDL events first and then lets the host's loop run, so the events are
// handled as in a real session. Touches and key events end up as text lines in one `log`, which
// the tests compare as a whole, so a missing, extra or reordered event fails.
class WindowHostLoop : public testing::Test {
protected:
    void SetUp() override {
        // SDL picks its driver when the video subsystem starts, so the hint has to be in place
        // before the host is created.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SceneManager::getInstance().reset();
        host = WindowHost::create({"window host test", 320, 240, true, Renderer::Backend::Auto});
        // A skip leaves SetUp here and the test body does not run, but TearDown still does, with a
        // null `host`.
        if (!host) GTEST_SKIP() << "no offscreen window on this machine";
        scene = Scene::create();
        SceneManager::getInstance().runWithScene(scene);
        // Touch lines and key lines go into the same log, which keeps their order relative to each
        // other.
        recordTouches(scene, log);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode k, Event*) { log.push_back("press " + std::to_string(int(k))); };
        keys->onKeyReleased = [this](KeyCode k, Event*) { log.push_back("release " + std::to_string(int(k))); };
        EventDispatcher* d = scene->getEventDispatcher();
        d->addEventListenerWithSceneGraphPriority(keys, scene);
    }

    void TearDown() override {
        // The callback from runFrames captures this fixture, so nothing may stay scheduled for it
        // once the fixture is destroyed.
        SceneManager::getInstance().getScheduler()->unscheduleAllForTarget(this);
        SceneManager::getInstance().reset();
        // The host goes last, so its renderer still exists while the scene manager is reset.
        host.reset();
    }

    /// Runs the host's loop for `frames` frames.
    void runFrames(int frames) {
        int left = frames;
        // The lambda counts down its own copy of `left`, hence `mutable`. For 3 frames the calls
        // leave 2, 1 and 0, and the third asks the loop to quit; 0 or less quits at the first
        // call.
        SceneManager::getInstance().getScheduler()->schedule(
            [this, left](float) mutable {
                if (--left <= 0) host->requestQuit();
            },
            this, "quit", 0.f);
        EXPECT_EQ(host->run(), 0);
        // Removing the callback frees the key "quit" for another call within the same test.
        SceneManager::getInstance().getScheduler()->unschedule(this, "quit");
    }

    // SDL copies the event into its queue, so the address of a parameter is enough. SDL_PushEvent
    // returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // error.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // SDL_Event is a union whose motion and button parts keep x and y in different places, so the
    // type decides which part is filled. The motion's button state stays 0: a drag has to be known
    // from the press before it.
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 from the top left, not as
    // pixels.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    std::unique_ptr<WindowHost> host;
    Scene* scene = nullptr;
    std::vector<std::string> log;
};

TEST_F(WindowHostLoop, MouseIsFingerZeroInDesignUnits) {
    // 320 × 240 pixels show 1024 × 768 design units: one pixel is 3.2 units, y flips.
    push(mouse(SDL_MOUSEMOTION, 10, 10));  // no button held: nothing
    // Pixel (160, 60) becomes x = 160 × 3.2 = 512 and y = (240 - 60) × 3.2 = 576; (170, 70)
    // becomes 544 and 170 × 3.2 = 544.
    push(mouse(SDL_MOUSEBUTTONDOWN, 160, 60));
    push(mouse(SDL_MOUSEMOTION, 170, 70));
    push(mouse(SDL_MOUSEBUTTONUP, 170, 70));
    runFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"down 0 512 576", "move 0 544 544", "up 0 544 544"}));
}

// SDL's ids 9001 and 42 become 1 and 2 in the order the fingers go down, and each finger keeps its
// number until it lifts. Position (0.25, 0.5) gives x = 0.25 × 1024 = 256 and y = (1 - 0.5) × 768
// = 384.
TEST_F(WindowHostLoop, TouchFingersGetTheirOwnIdsFromOne) {
    push(finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f));
    push(finger(SDL_FINGERDOWN, 42, 0.75f, 0.25f));
    push(finger(SDL_FINGERMOTION, 9001, 0.5f, 0.5f));
    push(finger(SDL_FINGERUP, 9001, 0.5f, 0.5f));
    push(finger(SDL_FINGERUP, 42, 0.75f, 0.25f));
    runFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 256 384", "down 2 768 576", "move 1 512 384",
                                             "up 1 512 384", "up 2 768 576"}));
}

// Both keys arrive as code 8, while the letter between them leaves no line in the log.
TEST_F(WindowHostLoop, EscapeAndBackspaceAreTheBackKey) {
    push(key(SDL_KEYDOWN, SDLK_ESCAPE));
    push(key(SDL_KEYUP, SDLK_ESCAPE));
    push(key(SDL_KEYDOWN, SDLK_a));
    push(key(SDL_KEYUP, SDLK_a));
    push(key(SDL_KEYDOWN, SDLK_BACKSPACE));
    push(key(SDL_KEYUP, SDLK_BACKSPACE));
    runFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"press 8", "release 8", "press 8", "release 8"}));
}

// Each window event is pushed twice, yet each callback may run once: a repeated event does not
// change the state again.
TEST_F(WindowHostLoop, MinimisingSendsTheAppToTheBackgroundAndRestoringBringsItBack) {
    std::vector<std::string> seen;
    host->setBackgroundCallback([&] { seen.push_back("background"); });
    host->setForegroundCallback([&] { seen.push_back("foreground"); });
    push(window(SDL_WINDOWEVENT_MINIMIZED));
    push(window(SDL_WINDOWEVENT_MINIMIZED));
    push(window(SDL_WINDOWEVENT_RESTORED));
    push(window(SDL_WINDOWEVENT_RESTORED));
    runFrames(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"background", "foreground"}));
}

// The host's window is the one with the test's title.
SDL_Window* testWindow() {
    for (Uint32 id = 1; id < 10000; ++id) {
        SDL_Window* candidate = SDL_GetWindowFromID(id);
        if (candidate && std::string(SDL_GetWindowTitle(candidate)) == "window host test")
            return candidate;
    }
    return nullptr;
}

// A window of another shape shows the frame of the opened shape between black bars: the
// design is never stretched, and the mouse still lands where the picture is.
TEST_F(WindowHostLoop, AResizedWindowKeepsTheFramesAspectBetweenBars) {
    struct Case {
        int width, height;  // the window
        int frameWidth, frameHeight, barX, barY;
    };
    for (const Case c : {Case{400, 240, 320, 240, 40, 0}, Case{320, 400, 320, 240, 0, 80},
                         Case{320, 240, 320, 240, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SDL_Window* w = testWindow();
        ASSERT_NE(w, nullptr);
        SDL_SetWindowSize(w, c.width, c.height);
        push(window(SDL_WINDOWEVENT_SIZE_CHANGED));
        log.clear();
        // The middle of the picture, and a point on a bar (it goes to the frame's edge).
        push(mouse(SDL_MOUSEBUTTONDOWN, c.barX + c.frameWidth / 2, c.barY + c.frameHeight / 2));
        push(mouse(SDL_MOUSEBUTTONUP, 0, 0));
        runFrames(2);
        EXPECT_EQ(host->getRenderer().getFrameWidth(), c.frameWidth);
        EXPECT_EQ(host->getRenderer().getFrameHeight(), c.frameHeight);
        EXPECT_EQ(SceneManager::getInstance().getVisibleSize(), Size(1024, 768));
        EXPECT_EQ(log, (std::vector<std::string>{"down 0 512 384", "up 0 0 768"}));
    }
}

// The wheel is a drag from the pointer that ends cancelled: it scrolls what a drag scrolls
// and presses nothing. Turned down, the finger goes up and to the left.
TEST_F(WindowHostLoop, TheMouseWheelIsACancelledDragFromThePointer) {
    SDL_WarpMouseInWindow(testWindow(), 160, 120);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    e.wheel.preciseY = -1.f;
    push(e);
    runFrames(2);
    ASSERT_EQ(log.size(), 6u);
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    EXPECT_EQ(log.front(),
              "down 0 " + std::to_string(x * 16 / 5) + " " + std::to_string(768 - y * 16 / 5));
    EXPECT_EQ(log.back(), "cancel 0 " + std::to_string(x * 16 / 5 - 154) + " " +
                              std::to_string(768 - y * 16 / 5 + 154));
}

TEST_F(WindowHostLoop, F11TogglesFullscreen) {
    SDL_Window* w = testWindow();
    ASSERT_NE(w, nullptr);
    push(key(SDL_KEYDOWN, SDLK_F11));
    runFrames(1);
    EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    push(key(SDL_KEYDOWN, SDLK_F11));
    runFrames(1);
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

// No quit callback is scheduled here, so the queued SDL_QUIT alone has to end the loop.
TEST_F(WindowHostLoop, ClosingTheWindowEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_EQ(host->run(), 0);
}

/// The colour of pixel (x, y) of the window's drawable area (counted from its top left), as
/// the last frame left it.
Color4B windowPixel(Renderer& renderer, int x, int y) {
    auto* sdl = static_cast<SDL_Renderer*>(renderer.getNativeRenderer());
    SDL_Texture* target = SDL_GetRenderTarget(sdl);
    SDL_SetRenderTarget(sdl, nullptr);
    uint8_t p[4] = {};
    const SDL_Rect one{x, y, 1, 1};
    SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGBA32, p, 4);
    SDL_SetRenderTarget(sdl, target);
    return Color4B(p[0], p[1], p[2], p[3]);
}

// A video's frames go straight into the window, between the bars (black; the frame's part is
// cleared to the clear colour); the frame target catches up when it is read, and render
// commands queued for the next frame wait for that frame.
TEST_F(WindowHostLoop, AFrameDrawnStraightIntoTheWindowIsTheFrameReadBack) {
    SDL_Window* w = testWindow();
    ASSERT_NE(w, nullptr);
    Renderer& renderer = host->getRenderer();
    const Color4F clear = renderer.getClearColor();
    renderer.setClearColor({0.f, 1.f, 0.f, 1.f});
    for (const int bar : {40, 0}) {  // the frame is 320 × 240
        SCOPED_TRACE("bars " + std::to_string(bar) + " wide");
        SDL_SetWindowSize(w, 320 + 2 * bar, 240);
        push(window(SDL_WINDOWEVENT_SIZE_CHANGED));
        runFrames(1);
        ASSERT_EQ(renderer.getFrameWidth(), 320);
        RefPtr<DrawNode> left = DrawNode::create();  // the right half stays the clear colour
        left->drawSolidRect({0, 0}, {512, 768}, {1.f, 0.f, 0.f, 1.f});
        renderer.renderFrame(left);
        const std::vector<uint8_t> throughTheFrame = renderer.readPixels();
        ASSERT_FALSE(throughTheFrame.empty());

        renderer.renderFrame(nullptr);
        renderer.renderFrameToWindow(left);
        const auto rgb = [&renderer](int x) {
            const Color4B c = windowPixel(renderer, x, 120);
            return std::vector<int>{c.r, c.g, c.b};
        };
        EXPECT_EQ(rgb(bar + 80), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(rgb(bar + 240), (std::vector<int>{0, 255, 0}));
        if (bar > 0) {
            EXPECT_EQ(rgb(bar / 2), (std::vector<int>{0, 0, 0}));
        }
        bool ran = false;
        renderer.addCommand(0.f, [&ran] { ran = true; });
        renderer.showAgain();  // drawn into the window again
        EXPECT_EQ(rgb(bar + 80), (std::vector<int>{255, 0, 0}));
        EXPECT_TRUE(renderer.readPixels() == throughTheFrame);
        EXPECT_FALSE(ran) << "a command for the next frame ran with a frame drawn again";
        renderer.renderFrame(nullptr);
        EXPECT_TRUE(ran);
    }
    renderer.setClearColor(clear);
}

TEST_F(WindowHostLoop, DrawsFramesAndSelectsTheSdlAudioBackend) {
    // The check uses the difference, so frames counted earlier in the same process do not matter.
    const uint64_t before = SceneManager::getInstance().getTotalFrames();
    runFrames(3);
    EXPECT_GE(SceneManager::getInstance().getTotalFrames() - before, 3u);
    EXPECT_EQ(AudioEngine::getInstance().getVirtualBackend(), nullptr);
    EXPECT_EQ(host->getRenderer().getFrameWidth(), 320);
    EXPECT_EQ(SceneManager::getInstance().getFrameSize(), Size(320, 240));
}

}  // namespace
