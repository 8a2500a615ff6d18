// The headless host: frames on the virtual clock and its script language.
#include "engine/host/HeadlessHost.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "RenderFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/Menu.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/Sprite.h"
#include "engine/scene/TransitionScene.h"

using namespace engine;
using namespace trel_test;

namespace {

// Runs scripts against a 160 × 120 headless host showing one empty scene, and records the touches
// that reach that scene.
class HeadlessScript : public testing::Test {
protected:
    void SetUp() override {
        // The scene manager is shared by the whole process, so state from an earlier test goes
        // before the host and the new scene are set up.
        SceneManager::getInstance().reset();
        FileUtils::getInstance().setSearchPaths({scratchDir()});
        host = HeadlessHost::create({160, 120, Renderer::Backend::Auto});
        ASSERT_NE(host, nullptr);
        scene = Scene::create();
        scene->setName("TestScene");
        SceneManager::getInstance().runWithScene(scene);

        recordTouches(scene, events);
    }

    void TearDown() override {
        // The scenes go first, while the host they were drawn with still exists; the host follows,
        // and the shared texture cache is emptied last so that no picture carries over to the next
        // test.
        SceneManager::getInstance().reset();
        host.reset();
        TextureCache::getInstance().removeAllTextures();
    }

    /// A button named `name` at the position, counting its presses.
    MenuItemImage* addButton(const std::string& name, Vec2 at, int& presses) {
        // The callback keeps a reference to the caller's counter, which has to outlive the
        // presses. Buttons share one picture file, written again on each call.
        auto* item = MenuItemImage::create(solidPicture("host_btn.png", 60, 40, RED), "",
                                           [&presses](Ref*) { ++presses; });
        item->setName(name);
        item->setPosition(at);
        Menu* menu = Menu::create({item});
        scene->addChild(menu);
        return item;
    }

    // Returns 0 on success and 1 on failure; the name given here is the prefix of the error
    // messages the tests compare.
    int run(const std::string& script) { return host->runScriptText(script, "test.script"); }

    std::unique_ptr<HeadlessHost> host;
    // Not owned by the fixture: a test that replaces the running scene must not use this pointer
    // once the transition is over.
    Scene* scene = nullptr;
    // Touches in order of arrival, as "down|move|up ID X Y" in whole design units.
    std::vector<std::string> events;
};

TEST_F(HeadlessScript, WaitAndFramesStepTheVirtualClockIn60thsOfASecond) {
    SceneManager& sm = SceneManager::getInstance();
    const uint64_t start = sm.getTotalFrames();
    // At 60 frames a second the waits take 60 and 30 frames; comment and blank lines take none.
    EXPECT_EQ(run("wait 1\nframes 3\n# a comment\n\n   wait 0.5   # half a second\n"), 0);
    EXPECT_EQ(sm.getTotalFrames() - start, 60u + 3u + 30u);
}

TEST_F(HeadlessScript, TapByNameHitsTheFirstVisibleNodeOfThatName) {
    int hidden = 0, shown = 0;
    // The hidden button is added first, so a search by name that ignored visibility would stop at
    // it.
    addButton("play", {200, 300}, hidden)->setVisible(false);
    addButton("play", {700, 500}, shown);
    EXPECT_EQ(run("tap @play\n"), 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(shown, 1);
}

TEST_F(HeadlessScript, TapByNameFindsNodesInsideTransformedParents) {
    int presses = 0;
    MenuItemImage* item = addButton("deep", {100, 100}, presses);
    item->getParent()->setPosition(300, 200);  // the menu moves the button to (400, 300)
    item->getParent()->setScale(2.f);          // … and scales it about the menu's corner
    // The button's own position is in the menu's space, so the tap has to be aimed through the
    // parent's move and scale.
    EXPECT_EQ(run("tap @deep\n"), 0) << host->getLastError();
    EXPECT_EQ(presses, 1);
}

TEST_F(HeadlessScript, FingersMoveByIdAndDragsMoveOncePerFrame) {
    EXPECT_EQ(run("down 1 10 20\ndown 2 30 40\nmove 1 15 25\nup 2 30 40\nup 1 15 25\n"
                  "tap 512 384\n"
                  "drag 100 100 200 300 0.05\n"),
              0);
    // Taps and drags use finger 0. The drag's 0.05 s is 3 frames, so it moves by a third of (100,
    // 200) in each: 133.3, 166.7 and 200 across, shown rounded. The lift comes at the end point.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "down 1 10 20", "down 2 30 40", "move 1 15 25", "up 2 30 40",
                          "up 1 15 25", "down 0 512 384", "up 0 512 384", "down 0 100 100",
                          "move 0 133 167", "move 0 167 233", "move 0 200 300", "up 0 200 300"}));
}

TEST_F(HeadlessScript, FingerEventsJoinedBySemicolonsHappenInTheSameFrame) {
    SceneManager& sm = SceneManager::getInstance();
    std::vector<uint64_t> frameOf;  // the frame each touch event arrived in, in order
    auto* listener = EventListenerTouchAllAtOnce::create();
    auto note = [&](const std::vector<Touch*>& touches, Event*) {
        // One entry per touch, not per call, because several touches may arrive in one call; this
        // keeps the indices in step with the recorded events.
        frameOf.insert(frameOf.end(), touches.size(), sm.getTotalFrames());
    };
    listener->onTouchesBegan = listener->onTouchesMoved = listener->onTouchesEnded = note;
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

    const uint64_t start = sm.getTotalFrames();
    EXPECT_EQ(run("down 0 100 200 ; down 1 300 200 ; down 2 500 200\n"
                  "move 1 320 210;up 0 100 200\n"
                  "up 1 320 210 ; up 2 500 200   # both fingers lift\n"),
              0)
        << host->getLastError();
    EXPECT_EQ(events, (std::vector<std::string>{"down 0 100 200", "down 1 300 200",
                                                "down 2 500 200", "move 1 320 210", "up 0 100 200",
                                                "up 1 320 210", "up 2 500 200"}));
    // Stops here on a wrong count, as the checks below index up to 6: entries 0 to 2 come from the
    // first line, 3 and 4 from the second, 5 and 6 from the third.
    ASSERT_EQ(frameOf.size(), 7u);
    EXPECT_EQ(sm.getTotalFrames() - start, 3u) << "one frame per line";
    EXPECT_EQ(frameOf[0], frameOf[2]);
    EXPECT_EQ(frameOf[3], frameOf[0] + 1);
    EXPECT_EQ(frameOf[4], frameOf[3]);
    EXPECT_EQ(frameOf[5], frameOf[0] + 2);
    EXPECT_EQ(frameOf[6], frameOf[5]);
}

TEST_F(HeadlessScript, ChordWithABadPartQueuesNothing) {
    // The first part is valid by itself, but a tap cannot be part of a chord, so the whole line
    // has to be refused before anything is queued.
    EXPECT_EQ(run("down 0 100 200 ; tap 300 200\n"), 1);
    EXPECT_EQ(
        host->getLastError().rfind("test.script:1: expected finger events joined by ' ; '", 0), 0u)
        << host->getLastError();
    // Gives a touch queued by mistake the frames it needs to be delivered, so that the empty list
    // below means something.
    EXPECT_EQ(run("frames 2\n"), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(HeadlessScript, HelpDocumentsEveryCommandAndTheCoordinates) {
    const std::string help = HeadlessHost::scriptHelp();
    // Matched letter for letter, so a change to the wording of the help has to be made here too.
    for (const char* word :
         {"wait SECONDS", "frames N", "tap X Y", "tap @NAME", "down|move|up ID X Y", " ; ",
          "drag X1 Y1 X2 Y2", "key back", "background", "foreground", "screenshot FILE",
          "expect scene NAME", "quit", "design units", "bottom left", "y running up"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST_F(HeadlessScript, TouchesQueuedFromAnotherThreadArriveInDesignUnitsOnTheMainThread) {
    // A platform's UI thread queues touches in frame pixels while the main thread draws
    // frames and sets the frame size (as a resize does): the conversion to design units
    // happens at delivery, so the two threads share nothing but the queue (run under TSan).
    constexpr int PRESSES = 200;
    // The main thread sets drawing after its first frame, which holds the platform thread back
    // until frames are running; fed tells the main thread that the last touch has been queued.
    std::atomic<bool> drawing{false}, fed{false};
    std::thread platform([&] {
        while (!drawing) std::this_thread::yield();
        // Spread over many frames, so queueing meets the main thread's frames and resizes.
        for (int i = 0; i < PRESSES; ++i) {
            host->queueTouchDown(1, Vec2(80.f, 60.f));  // the centre of the 160 × 120 frame
            host->queueTouchUp(1, Vec2(120.f, 90.f));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        fed = true;
    });
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) {
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
    };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    SceneManager& sm = SceneManager::getInstance();
    // Stops when the feeding is done and all 400 events have arrived. The bound turns a lost touch
    // into a failed count instead of an endless loop.
    for (int i = 0; i < 100000 && !(fed && events.size() == 2u * PRESSES); ++i) {
        // The size stays the same, so the expected positions hold, yet it is written while the
        // other thread is queueing.
        sm.setFrameSize(Size(160.f, 120.f));
        host->stepFrames(1);
        drawing = true;
    }
    platform.join();
    // One more frame lets any surplus touch arrive before the exact count is checked.
    host->stepFrames(1);
    ASSERT_EQ(events.size(), 2u * PRESSES);
    for (size_t i = 0; i < events.size(); i += 2) {
        // One pixel is 768 / 120 = 6.4 design units, so (80, 60) becomes (512, 384). Pixel rows
        // run downwards and design units upwards: (120, 90) becomes 120 * 6.4 = 768 and (120 - 90)
        // * 6.4 = 192.
        EXPECT_EQ(events[i], "down 1 512 384");  // visible 1024 × 768 design units
        EXPECT_EQ(events[i + 1], "up 1 768 192");
    }
    EXPECT_TRUE(allOnMain);
}

TEST_F(HeadlessScript, BackKeyIsCode8WhenReleased) {
    std::vector<std::pair<KeyCode, bool>> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&](KeyCode k, Event*) { keys.push_back({k, true}); };
    listener->onKeyReleased = [&](KeyCode k, Event*) { keys.push_back({k, false}); };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    EXPECT_EQ(run("key back\n"), 0);
    // One command gives both the press and the release, in that order.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(int(keys[1].first), 8);
    EXPECT_FALSE(keys[1].second);
}

TEST_F(HeadlessScript, BackgroundAndForegroundCallTheAppAndOnlyALostSurfaceIsRaised) {
    std::vector<std::string> seen;
    host->setBackgroundCallback([&] { seen.push_back("app background"); });
    host->setForegroundCallback([&] { seen.push_back("app foreground"); });
    auto* dispatcher = SceneManager::getInstance().getEventDispatcher();
    dispatcher->addCustomEventListener("event_come_to_background",
                                       [&](EventCustom*) { seen.push_back("event background"); });
    dispatcher->addCustomEventListener("event_come_to_foreground",
                                       [&](EventCustom*) { seen.push_back("event foreground"); });
    // The second background and the second foreground change nothing, so repeated commands call
    // the app once per real change.
    EXPECT_EQ(run("background\nbackground\nforeground\nforeground\n"), 0);
    // The headless surface is never lost: coming back raises no "surface made again".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"app background", "event background", "app foreground"}));

    // A surface made again in the background is told on the return; in the foreground, at once.
    seen.clear();
    EXPECT_EQ(run("background\n"), 0);
    // Called while in the background, so the event waits for the first foreground below, and the
    // second foreground does not raise it again. The later call comes in the foreground and
    // accounts for the second event in the list.
    host->surfaceRecreated();
    EXPECT_EQ(run("foreground\nforeground\n"), 0);
    host->surfaceRecreated();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"app background", "event background", "app foreground",
                                        "event foreground", "event foreground"}));
    // These listeners refer to the local list, so they are removed before it goes out of scope.
    dispatcher->removeCustomEventListeners("event_come_to_background");
    dispatcher->removeCustomEventListeners("event_come_to_foreground");
}

TEST_F(HeadlessScript, ScreenshotSavesTheLastCompleteFrame) {
    Sprite* s = Sprite::create(solidPicture("shot.png", 64, 64, GREEN));
    s->setPosition(512, 384);
    scene->addChild(s);
    const std::string file = scratchDir() + "shot_test.png";
    // A picture left by an earlier run would otherwise let the test pass without a new one being
    // saved.
    std::filesystem::remove(file);
    EXPECT_EQ(run("frames 1\nscreenshot " + file + "\n"), 0);
    Image image;
    ASSERT_TRUE(image.initWithImageFile(file));
    EXPECT_EQ(image.getWidth(), 160);
    EXPECT_EQ(image.getHeight(), 120);
    // At 6.4 design units a pixel, (512, 384) is pixel (80, 60) and the sprite covers about 10 ×
    // 10 pixels, which leaves the corner black.
    EXPECT_TRUE(near(image.getPixel(80, 60), GREEN));
    EXPECT_TRUE(near(image.getPixel(2, 2), BLACK));
}

TEST_F(HeadlessScript, ExpectSceneWaitsForTheTransitionToEnd) {
    Scene* next = Scene::create();
    next->setName("NextScene");
    SceneManager::getInstance().replaceScene(TransitionSlideInR::create(0.5f, next));
    // After one frame the 0.5 s transition, 30 frames long, is still under way, so comparing names
    // at once would fail. The command has to step on until it ends.
    EXPECT_EQ(run("frames 1\nexpect scene NextScene\n"), 0) << host->getLastError();
}

TEST_F(HeadlessScript, FailuresEndTheRunNamingTheLine) {
    struct Case {
        std::string script;
        std::string message;
    };
    const Case cases[] = {
        {"frames 1\nexpect scene HomeScene\nframes 1\n",
         "test.script:2: expected scene 'HomeScene', the running scene is 'TestScene'"},
        {"tap 10\n", "test.script:1: expected tap X Y or tap @NAME"},
        {"wait soon\n", "test.script:1: expected wait SECONDS"},
        {"\n\njump 1 2\n", "test.script:3: unknown command 'jump'"},
        {"tap @nobody\n", "test.script:1: no visible node named 'nobody' in the running scene"},
        {"down one 1 2\n", "test.script:1: expected down|move|up ID X Y"},
        {"key home\n", "test.script:1: expected key back"},
        {"frames -2\n", "test.script:1: expected frames N"},
        {"screenshot\n", "test.script:1: expected screenshot FILE"},
        {"screenshot " + scratchDir() + "no/dir/x.png\n",
         "test.script:1: cannot save the screenshot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), 1) << c.script;
        EXPECT_EQ(host->getLastError().rfind(c.message, 0), 0u)
            << "got: " << host->getLastError() << "\nwanted: " << c.message;
    }
    // With no transition running, a wrong scene name fails without stepping a frame, so the total
    // also shows that the next line never ran.
    const uint64_t before = SceneManager::getInstance().getTotalFrames();
    EXPECT_EQ(run("expect scene Nope\nframes 5\n"), 1);
    EXPECT_EQ(SceneManager::getInstance().getTotalFrames(), before)
        << "the run stops at the failure";
}

TEST_F(HeadlessScript, LeavingAScreenReleasesThePicturesOnlyItUsed) {
    const std::string shared = solidPicture("host_shared.png", 8, 8, GREEN);
    const std::string own = solidPicture("host_own.png", 8, 8, BLUE);
    scene->addChild(Sprite::create(shared));
    scene->addChild(Sprite::create(own));
    host->stepFrames(1);
    TextureCache& cache = TextureCache::getInstance();
    // Makes sure the picture was cached under its path; without this, the check for its absence at
    // the end could pass for the wrong reason.
    ASSERT_NE(cache.getTextureForKey(own), nullptr);

    Scene* next = Scene::create();
    next->addChild(Sprite::create(shared));
    SceneManager::getInstance().replaceScene(TransitionSlideInR::create(0.5f, next));
    // Three frames into a transition of 30, the old scene is still on screen and needs its
    // picture.
    host->stepFrames(3);
    EXPECT_NE(cache.getTextureForKey(own), nullptr) << "a transition still shows both screens";

    host->stepFrames(40);  // the transition is over
    ASSERT_EQ(SceneManager::getInstance().getRunningScene(), next);
    EXPECT_EQ(cache.getTextureForKey(own), nullptr);
    // The new scene still uses this one, so cleaning up after the old scene must not take it.
    EXPECT_NE(cache.getTextureForKey(shared), nullptr);
}

TEST_F(HeadlessScript, QuitEndsTheScriptSuccessfully) {
    const uint64_t before = SceneManager::getInstance().getTotalFrames();
    // Ends with 0 despite the invalid last line, so lines after quit are neither run nor reported
    // as errors.
    EXPECT_EQ(run("frames 2\nquit\nframes 100\nbogus line\n"), 0);
    EXPECT_EQ(SceneManager::getInstance().getTotalFrames() - before, 2u);
}

TEST_F(HeadlessScript, ScriptFileThatCannotBeReadFails) {
    // A file that cannot be opened is reported as a failed run through the return value and the
    // error text, just like a bad line.
    EXPECT_EQ(host->runScript(scratchDir() + "missing.script"), 1);
    EXPECT_NE(host->getLastError().find("cannot be read"), std::string::npos);
}

TEST_F(HeadlessScript, SelectsTheVirtualAudioBackend) {
    // Creating the host in SetUp is enough to select it; the test does nothing more before asking.
    EXPECT_NE(AudioEngine::getInstance().getVirtualBackend(), nullptr);
}

}  // namespace
