/*
 * Checks the calls the game makes on the System singleton by looking at what arrives at a fake
 * platform. The fixture builds the app context over that fake before each test and drops it
 * afterwards, so each test starts with a new call log. A test calls System, then reads the log
 * back: plain calls as strings in platform->calls, tracking events through eventsOf with a kind
 * and a name. The video test instead hooks the platform call itself, because it must see the state
 * at that moment.
 */
#include "Classes/system/System.h"

#include <gtest/gtest.h>

#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::SystemTest;
using SystemFacade = SystemTest;

TEST_F(SystemFacade, InitLinksCatalogueAndServerAccess) {
    System* system = System::getInstance();
    EXPECT_EQ(System::getInstance(), system);
    ASSERT_NE(AppBundles::get(), nullptr);
    HttpBundleAccess* access = &AppBundles::get()->serverAccess();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(system->bundleDirectories(), AppBundles::get());
    EXPECT_EQ(access->getResponse(), static_cast<IBundleAccessResponse*>(AppBundles::get()));
    EXPECT_EQ(access->getSite(), "http://127.0.0.1:9/site");
    // The first entry must be init: the platform is initialised before any other call reaches it.
    EXPECT_EQ(platform->calls.front(), "init");
}

TEST_F(SystemFacade, DesignEventValueReachesPlatformAsFloat) {
    System::getInstance()->designEvent("Name:x", 3);
    const auto events = platform->eventsOf("design", "Name:x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 3.0);
}

TEST_F(SystemFacade, QualityEventFormatsItsMessage) {
    System::getInstance()->qualityEvent("Cls:err", "file %s code %i", "x", 7);
    const auto events = platform->eventsOf("quality", "Cls:err");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "file x code 7");
}

TEST_F(SystemFacade, QualityEventLongerThanTheBufferIsCut) {
    const std::string longText(20000, 'a');
    System::getInstance()->qualityEvent("Cls:long", "%s", longText.c_str());
    const auto events = platform->eventsOf("quality", "Cls:long");
    ASSERT_EQ(events.size(), 1u);
    // Of the 20000 characters 10239 arrive, which fits a buffer of 10240 whose last byte holds the
    // terminator.
    EXPECT_EQ(events[0].text, std::string(10239, 'a'));
}

TEST_F(SystemFacade, TrackShowScreenOverloadsReachPlatformIdentically) {
    System::getInstance()->trackShowScreen(std::string("Trel:Home"));
    System::getInstance()->trackShowScreen("Trel:Home");
    const auto events = platform->eventsOf("screen", "Trel:Home");
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SystemFacade, TrackEventPassesItsArgumentsInOrder) {
    System::getInstance()->trackEvent("UserBehaviour", "click", "LOGO", -1);
    const auto events = platform->eventsOf("track", "UserBehaviour");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "click|LOGO");
    EXPECT_EQ(events[0].value, -1);
}

TEST_F(SystemFacade, PlayVideoPausesMusicAndStopsFramesBeforeThePlatformPlays) {
    engine::AudioEngine::getInstance().useVirtualBackend();
    engine::AudioEngine::getInstance().playBackgroundMusic("music.wav", true);
    engine::SceneManager::getInstance().startAnimation();
    // Both start as true, so a hook that never ran would fail the test too.
    bool musicWhenAsked = true, framesWhenAsked = true;
    // Runs inside the platform's playVideo; a check made after the call could not show that the
    // pause came first.
    platform->onPlayVideo = [&] {
        musicWhenAsked = engine::AudioEngine::getInstance().isBackgroundMusicPlaying();
        framesWhenAsked = engine::SceneManager::getInstance().isAnimating();
    };
    System::getInstance()->playVideo("/cache/video.mp4");
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    platform->onPlayVideo = nullptr;
    EXPECT_FALSE(musicWhenAsked);
    EXPECT_FALSE(framesWhenAsked);
    EXPECT_EQ(platform->calls.back(), "playVideo:/cache/video.mp4");
    // The scene manager outlives the test, so the frames stopped by playVideo are started again
    // for whatever runs next.
    engine::SceneManager::getInstance().startAnimation();
}

TEST_F(SystemFacade, ForwardersReachThePlatform) {
    System* system = System::getInstance();
    system->openURL("https://example.invalid/a");
    system->openWebView("https://example.invalid/b");
    system->closeWebView();
    system->exitApplication();
    system->takeScreenshot();
    // These three queries must leave no entry in the log, or the last five entries compared below
    // would shift.
    EXPECT_EQ(system->getOS(), 3);
    EXPECT_EQ(system->getPlatformString(), "Linux");
    EXPECT_EQ(system->dirUtils(), platform->dirUtils());
    // The log already starts with init from the set-up, so only the last five entries are
    // compared, in call order.
    const std::vector<std::string> tail(platform->calls.end() - 5, platform->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"openURL:https://example.invalid/a",
                                              "openWebView:https://example.invalid/b", "closeWebView",
                                              "exitApplication", "takeScreenshot"}));
}

}  // namespace
