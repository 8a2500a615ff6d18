// The native methods the Java side calls on its own threads (VideoActivity.onOver,
// BrowserActivity.handleMessage): their work reaches the engine's main thread, and the
// browser's "home" message shows the home screen without the transition.

#include <gtest/gtest.h>
#include <jni.h>

#include <thread>

#include "Classes/system/System.h"
#include "EngineOnJvm.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"

extern "C" JNIEXPORT void JNICALL Java_org_trel_app_VideoActivity_onOver(JNIEnv*, jobject);

namespace {

using trel_test::takeCalls;

class NativeMethods : public EngineOnJvm {};

/// The Java side's thread ends the video: a Java thread where the VM runs, a plain thread
/// where it cannot (a ThreadSanitizer build) calling the same exported function.
void endVideoOnAnotherThread() {
    if (trel_test::javaAvailable()) {
        trel_test::callJava("org/trel/app/VideoActivity", "endOnJavaThread");
        return;
    }
    std::thread player([] { Java_org_trel_app_VideoActivity_onOver(nullptr, nullptr); });
    player.join();
}

TEST_F(NativeMethods, OnOverFromAnotherThreadRestartsFramesOnTheMainThread) {
    showPlainScene("Stories");
    System::getInstance()->playVideo("/data/bundles/STORY_1/video.mp4");
    auto& manager = engine::SceneManager::getInstance();
    ASSERT_FALSE(manager.isAnimating());
    const uint64_t drawn = manager.getTotalFrames();

    endVideoOnAnotherThread();
    EXPECT_FALSE(manager.isAnimating());  // queued for the main thread, not done on the player's
    frames(1);                            // a stopped manager still runs the main-thread queue
    EXPECT_TRUE(manager.isAnimating());
    frames(1);
    EXPECT_GT(manager.getTotalFrames(), drawn);
    if (trel_test::javaAvailable()) {
        EXPECT_EQ(takeCalls(), std::vector<std::u16string>{
                                   u"TrelActivity.playVideo(/data/bundles/STORY_1/video.mp4)"});
    }
}

/// Delivers a page message as the browser does, on a Java thread of its own.
void deliver(const char* message) {
    trel_test::callJava("org/trel/app/BrowserActivity", "deliverOnJavaThread", message);
}

TEST_F(NativeMethods, HomeMessageShowsHomeWithoutTransitionAndKeepsTheNavigation) {
    TREL_REQUIRE_JAVA();
    showPlainScene("ForParentsScene");
    AppState::Navigation& navigation = System::getInstance()->appState.navigation;
    navigation.currentSceneId = "ForParentsScene";
    navigation.prevSceneId = "HomeScene";

    deliver("home");
    EXPECT_EQ(runningSceneName(), "ForParentsScene");  // nothing on the browser's thread
    EXPECT_TRUE(takeCalls().empty());
    frames(1);  // the message is handled: the browser closes, home is asked for
    frames(1);  // home replaces the running scene
    EXPECT_EQ(runningSceneName(), "HomeScene");
    EXPECT_EQ(dynamic_cast<engine::TransitionScene*>(runningScene()), nullptr);
    EXPECT_EQ(navigation.currentSceneId, "ForParentsScene");
    EXPECT_EQ(navigation.prevSceneId, "HomeScene");
    const std::vector<std::u16string> calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), u"BrowserActivity.closeWebView()");
}

TEST_F(NativeMethods, OtherMessagesChangeNothing) {
    TREL_REQUIRE_JAVA();
    engine::Scene* parents = showPlainScene("ForParentsScene");
    AppState::Navigation& navigation = System::getInstance()->appState.navigation;
    navigation.currentSceneId = "ForParentsScene";
    navigation.prevSceneId = "HomeScene";
    for (const char* message : {"Home", "home ", " home", "homes", "", "back", "cerrar"}) {
        deliver(message);
        frames(2);
        EXPECT_EQ(runningScene(), parents) << '"' << message << '"';
        EXPECT_TRUE(takeCalls().empty()) << '"' << message << '"';
    }
    EXPECT_EQ(navigation.currentSceneId, "ForParentsScene");
    EXPECT_EQ(navigation.prevSceneId, "HomeScene");
}

}  // namespace
