// AndroidPlatform against the Java stand-ins: every call of the Java side with its exact
// signature and arguments, missing classes and methods, local references, worker threads.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <thread>

#include "Classes/platform/android/AndroidPlatform.h"
#include "Classes/platform/android/AndroidThreadContext.h"
#include "Classes/platform/android/JniSupport.h"
#include "Classes/system/DirUtilsPOSIX.h"
#include "JavaVm.h"

namespace {

using trel_test::takeCalls;

// printf takes its decimal separator from LC_NUMERIC, so a locale with a decimal comma would print
// 3.5 as "3,5". Making the VM must not leave the process in such a locale.
TEST(JavaVmTest, NumberFormatIsCAfterTheVmIsMade) {
    TREL_REQUIRE_JAVA();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 3.5);
    EXPECT_STREQ(text, "3.5");
}

// Has no TREL_REQUIRE_JAVA(), since nothing here may reach the Java side. The last two checks ask
// twice and compare pointers: the platform must hand out the same helper object each time, not a
// new one per call.
TEST(AndroidPlatformTest, AnswersWhatNeedsNoJava) {
    AndroidPlatform platform;
    EXPECT_EQ(platform.getOS(), 1);
    EXPECT_EQ(platform.getPlatformString(), "Android");
    EXPECT_FALSE(platform.isPlayingVideo());
    EXPECT_TRUE(platform.init());
    EXPECT_TRUE(platform.destroy());
    EXPECT_NE(dynamic_cast<DirUtilsPOSIX*>(platform.dirUtils()), nullptr);
    EXPECT_NE(dynamic_cast<ProcAssetDataAndroid*>(platform.procAssetData()), nullptr);
    EXPECT_EQ(platform.dirUtils(), platform.dirUtils());
    EXPECT_EQ(platform.procAssetData(), platform.procAssetData());
}

// One call on the platform and the single record it must leave, written as Class.method(arguments)
// with "|" between arguments. `what` only labels a failure. The text is UTF-16, as Java strings
// are.
struct JavaCallCase {
    const char* what;
    std::function<void(AndroidPlatform&)> call;
    std::u16string expected;
};

TEST(AndroidPlatformTest, EveryJavaCallArrivesWithItsSignatureAndArguments) {
    TREL_REQUIRE_JAVA();
    // takeCalls() returns the recorded calls and empties the record, so this drops what earlier
    // tests left behind.
    takeCalls();
    // The numbers probe the conversions: the int 3 reaches Java as a floating-point 3.0, -0.5 is
    // exact in binary and so prints without rounding, and 2147483647 is the largest 32-bit int,
    // which a narrower argument type would change.
    const JavaCallCase cases[] = {
        {"isConnected", [](AndroidPlatform& p) { EXPECT_TRUE(p.isConnected()); },
         u"TrelActivity.isConnected()"},
        {"exitApplication", [](AndroidPlatform& p) { p.exitApplication(); },
         u"TrelActivity.toBackground()"},
        {"playVideo", [](AndroidPlatform& p) { p.playVideo("/data/bundles/STORY_1/video.mp4"); },
         u"TrelActivity.playVideo(/data/bundles/STORY_1/video.mp4)"},
        {"openURL", [](AndroidPlatform& p) { p.openURL("https://example.org/a?b=c"); },
         u"TrelActivity.openURL(https://example.org/a?b=c)"},
        {"openWebView", [](AndroidPlatform& p) { p.openWebView("https://example.org/parents"); },
         u"TrelActivity.openWebView(https://example.org/parents)"},
        {"closeWebView", [](AndroidPlatform& p) { p.closeWebView(); },
         u"BrowserActivity.closeWebView()"},
        {"designEvent 3", [](AndroidPlatform& p) { p.designEvent("ScreenFlow:Home", 3); },
         u"Platform.designEvent(ScreenFlow:Home|3.0)"},
        {"designEvent fraction", [](AndroidPlatform& p) { p.designEvent("x", -0.5f); },
         u"Platform.designEvent(x|-0.5)"},
        {"qualityEvent",
         [](AndroidPlatform& p) { p.qualityEvent("MediaBundles:unzipError", "bad 7"); },
         u"Platform.qualityEvent(MediaBundles:unzipError|bad 7)"},
        {"trackShowScreen", [](AndroidPlatform& p) { p.trackShowScreen("Trel:Home"); },
         u"Platform.trackShowScreen(Trel:Home)"},
        {"trackEvent -1",
         [](AndroidPlatform& p) { p.trackEvent("UserBehaviour", "click", "LOGO", -1); },
         u"Platform.trackEvent(UserBehaviour|click|LOGO|-1)"},
        {"trackEvent large",
         [](AndroidPlatform& p) { p.trackEvent("MediaBundles", "unpack", "P", 2147483647); },
         u"Platform.trackEvent(MediaBundles|unpack|P|2147483647)"},
        {"non-ASCII text",
         [](AndroidPlatform& p) {
             // The last character takes four bytes in UTF-8 and a surrogate pair in UTF-16. JNI's
             // NewStringUTF expects modified UTF-8, which has no four-byte form, so plain UTF-8
             // passed straight to it would not arrive intact.
             p.trackShowScreen("Ñandú, pingüino y \xE2\x82\xAC \xF0\x9F\xA6\x84");
         },
         u"Platform.trackShowScreen(Ñandú, pingüino y € 🦄)"},
        {"empty text", [](AndroidPlatform& p) { p.qualityEvent("", ""); },
         u"Platform.qualityEvent(|)"},
    };
    AndroidPlatform platform;
    for (const JavaCallCase& c : cases) {
        c.call(platform);
        // Comparing with a one-element list catches a call that never arrives and one that arrives
        // twice, as well as wrong arguments.
        EXPECT_EQ(takeCalls(), std::vector<std::u16string>{c.expected}) << c.what;
        // A Java exception left pending would make most further JNI calls on this thread invalid,
        // so each case must end without one.
        EXPECT_FALSE(trel_test::mainEnv()->ExceptionCheck()) << c.what;
    }
}

TEST(AndroidPlatformTest, IsConnectedAnswersWhatJavaAnswers) {
    TREL_REQUIRE_JAVA();
    AndroidPlatform platform;
    trel_test::setConnected(false);
    EXPECT_FALSE(platform.isConnected());
    trel_test::setConnected(true);
    EXPECT_TRUE(platform.isConnected());
    takeCalls();
}

TEST(AndroidPlatformTest, MalformedUtf8ArrivesWithReplacementCharacters) {
    TREL_REQUIRE_JAVA();
    takeCalls();
    AndroidPlatform platform;
    // The literal is in two pieces because a hex escape takes every hex digit after it: "\xFFb"
    // would be read as one escape, swallowing the b. Each malformed part must become one U+FFFD
    // while the valid letters around it survive.
    platform.trackShowScreen(
        "a\xFF"
        "b\xC3");  // a stray byte, and a sequence cut short
    EXPECT_EQ(takeCalls(),
              std::vector<std::u16string>{u"Platform.trackShowScreen(a\uFFFDb\uFFFD)"});
}

TEST(AndroidPlatformTest, NoTextArgumentIsHeldAfterTheCall) {
    TREL_REQUIRE_JAVA();
    // The test's main thread never returns to Java, so a local reference the binding kept
    // would keep its string alive for as long as the thread lives.
    AndroidPlatform platform;
    // Each round passes ten strings over seven calls, so 500 strings must be collectable at the
    // end. One kept reference per argument is enough to fail the check.
    for (int i = 0; i < 50; ++i) {
        platform.trackEvent("c", "a", "l", i);
        platform.designEvent("d", 1.0f);
        platform.qualityEvent("q", "m");
        platform.trackShowScreen("s");
        platform.playVideo("v");
        platform.openURL("u");
        platform.openWebView("w");
    }
    takeCalls();
    EXPECT_TRUE(trel_test::argumentsCollected());
}

// A set of three Java class names given to the platform's constructor in place of its default
// ones.
struct MissingCase {
    const char* what;
    AndroidPlatform::JavaClasses classes;
};

TEST(AndroidPlatformTest, MissingClassOrMethodDoesNothing) {
    TREL_REQUIRE_JAVA();
    // With an asset root set, the null asset manager expected below comes from the failed lookup
    // and not from a lack of assets.
    trel_test::setAssetRoot(TREL_SOURCE_DIR "/assets");
    takeCalls();
    // The first case fails when the class is looked up, the second when the method is. JNI raises
    // a Java exception for either, which the binding has to clear before it returns.
    const MissingCase cases[] = {
        {"missing classes", {"org/trel/app/Missing", "org/trel/app/Gone", "org/trel/app/Absent"}},
        {"classes without the methods",
         {"org/trel/app/Bare", "org/trel/app/Bare", "org/trel/app/Bare"}},
    };
    for (const MissingCase& c : cases) {
        AndroidPlatform platform(c.classes);
        EXPECT_FALSE(platform.isConnected()) << c.what;
        platform.exitApplication();
        platform.playVideo("v");
        platform.openURL("u");
        platform.openWebView("w");
        platform.closeWebView();
        platform.designEvent("d", 3.0f);
        platform.qualityEvent("q", "m");
        platform.trackShowScreen("s");
        platform.trackEvent("c", "a", "l", 1);
        // A context is still made when its asset manager can't be had; only the member stays null.
        // The ASSERT on the type comes first because the static_cast after it relies on it.
        const auto context = platform.newThreadContext();
        ASSERT_NE(dynamic_cast<AndroidThreadContext*>(context.get()), nullptr) << c.what;
        EXPECT_EQ(static_cast<AndroidThreadContext*>(context.get())->assetManager, nullptr)
            << c.what;
        EXPECT_TRUE(takeCalls().empty()) << c.what;
        EXPECT_FALSE(trel_test::mainEnv()->ExceptionCheck()) << c.what;
    }
}

// Unlike the missing classes above, these methods are found and entered: the four records at the
// end show that each call reached Java before it threw. playVideo and trackEvent run back to back,
// so the second must also arrive after the first one's exception.
TEST(AndroidPlatformTest, AJavaExceptionIsClearedAndAQueryAnswersFalse) {
    TREL_REQUIRE_JAVA();
    takeCalls();
    AndroidPlatform platform(
        {"org/trel/app/Throwing", "org/trel/app/Throwing", "org/trel/app/Throwing"});
    EXPECT_FALSE(platform.isConnected());
    EXPECT_FALSE(trel_test::mainEnv()->ExceptionCheck());
    platform.playVideo("v");
    platform.trackEvent("c", "a", "l", 1);
    EXPECT_FALSE(trel_test::mainEnv()->ExceptionCheck());
    const auto context = platform.newThreadContext();
    EXPECT_EQ(static_cast<AndroidThreadContext*>(context.get())->assetManager, nullptr);
    EXPECT_FALSE(trel_test::mainEnv()->ExceptionCheck());
    EXPECT_EQ(takeCalls(), (std::vector<std::u16string>{
                               u"Throwing.isConnected()", u"Throwing.playVideo(v)",
                               u"Throwing.trackEvent(c|a|l|1)", u"Throwing.getAssetManager()"}));
}

// GetEnv only reports the calling thread's state and never attaches it, so asking does not disturb
// what the tests measure.
bool attached() {
    void* env = nullptr;
    return jni::getJavaVM()->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK;
}

TEST(AndroidPlatformTest, WorkerThreadContextAttachesTheThreadAndDeletingItDetaches) {
    TREL_REQUIRE_JAVA();
    trel_test::setAssetRoot(TREL_SOURCE_DIR "/assets");
    takeCalls();
    AndroidPlatform platform;
    // Each flag starts as the opposite of what is expected, so a worker that skipped a step would
    // fail the checks.
    bool before = true, during = false, after = true, hasAssets = false;
    // The worker only stores its findings; they are checked on the main thread after join(), which
    // makes reading them free of races.
    std::thread worker([&] {
        before = attached();
        auto context = platform.newThreadContext();
        during = attached();
        hasAssets = static_cast<AndroidThreadContext*>(context.get())->assetManager != nullptr;
        // Called while the context lives, since a detached thread has no JNIEnv to call Java with.
        platform.trackEvent("MediaBundles", "unpack", "PARK_MUSIC", 42);
        context.reset();
        after = attached();
    });
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(during);
    EXPECT_TRUE(hasAssets);
    EXPECT_FALSE(after);
    // Holds one thread name per recorded call, in call order, and is read before takeCalls()
    // empties the record.
    const std::vector<std::string> threads = trel_test::callThreads();
    EXPECT_EQ(takeCalls(), (std::vector<std::u16string>{
                               u"Platform.getAssetManager()",
                               u"Platform.trackEvent(MediaBundles|unpack|PARK_MUSIC|42)"}));
    // Guards the index below: threads[1] belongs to trackEvent, which must have run on the worker
    // itself and not been passed to the main thread.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_NE(threads[1], "main");
}

TEST(AndroidPlatformTest, DeletingAContextLeavesAThreadTheVmMadeAttached) {
    TREL_REQUIRE_JAVA();
    AndroidPlatform platform;
    // The context is destroyed at once. If it detached every thread it was made on, the main
    // thread would lose its JNIEnv here and later tests could not call Java.
    platform.newThreadContext().reset();
    EXPECT_TRUE(attached());  // the test's main thread made the VM: it stays attached
    takeCalls();
}

// Here class and method exist, and it is Java's answer that holds no asset manager. The asset root
// set below outlasts the test, so tests that need assets set their own.
TEST(AndroidPlatformTest, NoAssetManagerGivesAContextWithoutOne) {
    TREL_REQUIRE_JAVA();
    trel_test::setAssetRoot("");
    AndroidPlatform platform;
    const auto context = platform.newThreadContext();
    EXPECT_EQ(static_cast<AndroidThreadContext*>(context.get())->assetManager, nullptr);
    takeCalls();
}

}  // namespace
