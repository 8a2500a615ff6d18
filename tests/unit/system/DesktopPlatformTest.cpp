/*
 * Drives a real DesktopPlatform with files in a test directory, a local HTTP server and shell
 * scripts in the roles of video player and link opener. A test edits the options, constructs the
 * platform from them, calls it, and then reads back the files that the platform or a script wrote.
 * Started programs run on their own, so the tests poll with a limit instead of expecting results
 * at once. The SceneManager is shared by the whole process, so the video tests stop its animation
 * themselves and then check that the platform starts it again.
 */
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/platform/desktop/DesktopProcesses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

class DesktopPlatformTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Set after the base class's SetUp, since `dir` belongs to it. Analytics and pictures thus
        // stay inside the test directory.
        options.analyticsFile = (dir / "analytics.jsonl").string();
        options.picturesDirectory = (dir / "Pictures").string();
    }
    // Reads the file again on each call, so a call in the middle of a test sees just what has
    // reached the file by then.
    std::vector<std::string> analyticsLines() {
        std::vector<std::string> lines;
        std::istringstream in(trel_test::readFile(dir / "analytics.jsonl"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    /// A stand-in program that records its arguments, one per line, into `record`, then
    /// waits (at most 10 s) until `release` exists.
    fs::path recorder(const std::string& name, const fs::path& record, const fs::path& release = {}) {
        const fs::path script = dir / name;
        // The arguments go to a .part file that is renamed when complete, so a test that sees
        // `record` exist can read all of it. Written directly, the file would exist, still empty,
        // before the first argument was printed. The quoted "$@" keeps an argument with spaces on
        // one line.
        std::string text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\n"
                           "mv '" + record.string() + ".part' '" + record.string() + "'\n";
        // The wait comes after the rename, so a test can read the arguments while the program is
        // still running. Without `release` the script ends right after recording.
        if (!release.empty())
            text += "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n";
        trel_test::writeFile(script, text);
        // The script is started as a program through its #! line, which needs the execute
        // permission.
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    static bool waitForFile(const fs::path& p) {
        // Up to 1000 looks 10 ms apart, so about 10 s. The file is looked for once more at the
        // end, and that look is the answer.
        for (int i = 0; i < 1000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(p);
    }
    // Draws a frame at each step, so that work left to the frame loop gets done while waiting;
    // waitForFile only sleeps. Frame time is fixed at 1/60 s however long a step really takes.
    static bool stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            engine::SceneManager::getInstance().drawFrame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    DesktopPlatform::Options options;
};

TEST_F(DesktopPlatformTest, NamesItself) {
    DesktopPlatform p(options);
    EXPECT_EQ(p.getPlatformString(), "Linux");
    EXPECT_NE(p.getOS(), 1);
    EXPECT_NE(p.getOS(), 2);
    EXPECT_TRUE(p.init());
    EXPECT_EQ(p.newThreadContext(), nullptr);
}

TEST_F(DesktopPlatformTest, AnalyticsAreJsonLinesFlushedPerEvent) {
    DesktopPlatform p(options);
    p.designEvent("ScreenFlow:Home", 3.f);
    EXPECT_EQ(analyticsLines().size(), 1u);  // flushed at once
    p.trackEvent("UserBehaviour", "click", "LOGO", -1);
    p.trackShowScreen("Trel:Home");
    p.qualityEvent("MediaBundles:unzipError", "quote \" and\nnewline");
    const auto lines = analyticsLines();
    ASSERT_EQ(lines.size(), 4u);
    // rfind with position 0 can match only at the start of the line, so this is a prefix check.
    // The prefix ends before the time, which differs from run to run.
    EXPECT_EQ(lines[0].rfind("{\"kind\": \"design\", \"name\": \"ScreenFlow:Home\", \"value\": 3, \"time\": ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"kind\": \"track\", \"category\": \"UserBehaviour\", \"action\": \"click\", "
                             "\"label\": \"LOGO\", \"value\": -1, \"time\": ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("{\"kind\": \"screen\", \"name\": \"Trel:Home\"", 0), 0u) << lines[2];
    // The newline must be written as the two characters \n. A raw one would split the event, and
    // the count above would be 5 instead of 4.
    EXPECT_NE(lines[3].find("\"message\": \"quote \\\" and\\nnewline\""), std::string::npos) << lines[3];
    for (const auto& l : lines) EXPECT_EQ(l.back(), '}');
}

TEST_F(DesktopPlatformTest, AnalyticsCarryNoDeviceOrPersonalIdentifier) {
    DesktopPlatform p(options);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    p.qualityEvent("MediaBundles:unzipError", (std::string("Error reading zipfile from ") + home + "/.local/share/trel/A.tmp").c_str());
    char host[256] = {};
    // One byte is held back from the zeroed buffer, so the name stays terminated even if it is cut
    // short.
    gethostname(host, sizeof host - 1);
    const std::string text = trel_test::readFile(dir / "analytics.jsonl");
    EXPECT_NE(text.find("from ~/.local/share/trel/A.tmp"), std::string::npos) << text;
    // With a home of "/" the search would match the slashes of any path, so the check is left out.
    if (std::strlen(home) > 1) {
        EXPECT_EQ(text.find(home), std::string::npos);
    }
    // A very short host name can occur in the text by chance: "tmp" would be found in "A.tmp".
    if (std::strlen(host) > 3) {
        EXPECT_EQ(text.find(host), std::string::npos);
    }
    // Except for "id", the keys have no closing quote, so longer ones such as "device_name" are
    // caught too.
    for (const char* key : {"\"user", "\"device", "\"host", "\"id\""}) EXPECT_EQ(text.find(key), std::string::npos) << key;
}

TEST_F(DesktopPlatformTest, AnalyticsFromSeveralThreadsKeepWholeLines) {
    DesktopPlatform p(options);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p, t] {
            for (int i = 0; i < 50; ++i) p.designEvent(("Worker:" + std::to_string(t)).c_str(), static_cast<float>(i));
        });
    for (auto& t : threads) t.join();
    const auto lines = analyticsLines();
    // 4 threads with 50 events each. A lost line would lower the count, and a line broken into by
    // another thread would fail the prefix check below.
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& l : lines) EXPECT_EQ(l.rfind("{\"kind\": \"design\", \"name\": \"Worker:", 0), 0u) << l;
}

TEST_F(DesktopPlatformTest, DefaultAnalyticsFileIsInTheWritableDirectory) {
    options.analyticsFile.clear();
    DesktopPlatform p(options);
    EXPECT_EQ(p.getAnalyticsFile(), writablePath() + "analytics.jsonl");
}

TEST_F(DesktopPlatformTest, ConnectionFollowsTheServerAndTheOfflineFlag) {
    trel_test::TestHttpServer server;
    options.serverAddress = server.url("/site");
    DesktopPlatform p(options);
    EXPECT_FALSE(p.isConnected()) << "no probe runs before init";
    ASSERT_TRUE(p.init());
    // Asked straight after init without a pause, so the answer may not depend on a probe that
    // finishes some time later.
    EXPECT_TRUE(p.isConnected());
    p.setOffline(true);
    EXPECT_FALSE(p.isConnected());
    p.setOffline(false);
    // The offline flag is cleared first, so the refusal has to come from the closed port. The
    // earlier answer from the running server must not outlive the change of address.
    p.setServerAddress("http://127.0.0.1:" + std::to_string(trel_test::TestHttpServer::closedPort()) + "/x");
    EXPECT_FALSE(p.isConnected());
    p.setServerAddress("not an address");
    EXPECT_FALSE(p.isConnected());
}

TEST_F(DesktopPlatformTest, ConnectionCheckIsCallableFromAWorkerThread) {
    trel_test::TestHttpServer server;
    options.serverAddress = server.url("");
    DesktopPlatform p(options);
    ASSERT_TRUE(p.init());
    bool fromWorker = false;
    // join comes before the result is read, so the plain bool needs no lock.
    std::thread([&] { fromWorker = p.isConnected(); }).join();
    EXPECT_TRUE(fromWorker);
}

TEST_F(DesktopPlatformTest, PlayerGetsTheEndOfOptionsMarkerAndTheVideoAndFramesResumeWhenItExits) {
    const fs::path record = dir / "player-args", release = dir / "player-release";
    options.playerCommand = recorder("player", record, release).string();
    DesktopPlatform p(options);
    const std::string video = trel_test::bundlePaths().bundlePath("STORY") + "/video.mp4";
    engine::SceneManager::getInstance().stopAnimation();  // as System::playVideo does
    p.playVideo(video.c_str());
    EXPECT_TRUE(p.isPlayingVideo());
    ASSERT_TRUE(waitForFile(record));
    // "--" comes first, so that a player following the usual convention cannot take what comes
    // after it for an option.
    EXPECT_EQ(trel_test::readFile(record), "--\n" + video + "\n");
    EXPECT_TRUE(p.isPlayingVideo());
    EXPECT_FALSE(engine::SceneManager::getInstance().isAnimating());
    // Ends the script's waiting loop. Up to here the player was alive, which is why the checks
    // above could expect a playing video and stopped frames.
    trel_test::writeFile(release, "");
    ASSERT_TRUE(stepUntil([&] { return !p.isPlayingVideo(); }));
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
}

TEST_F(DesktopPlatformTest, StreamingAddressIsPlayed) {
    const fs::path record = dir / "player-args";
    options.playerCommand = recorder("player", record).string();
    DesktopPlatform p(options);
    p.playVideo("https://127.0.0.1:8443/stream/A.mp4");
    ASSERT_TRUE(waitForFile(record));
    EXPECT_EQ(trel_test::readFile(record), "--\nhttps://127.0.0.1:8443/stream/A.mp4\n");
    ASSERT_TRUE(stepUntil([&] { return !p.isPlayingVideo(); }));
}

TEST_F(DesktopPlatformTest, VideosOutsideTheCacheOrNotWebAddressesAreRefused) {
    const fs::path record = dir / "player-args";
    options.playerCommand = recorder("player", record).string();
    DesktopPlatform p(options);
    const std::string root = trel_test::bundlePaths().cacheRoot();
    // The two paths below `root` begin with the cache directory but leave it: root/A/../../x.mp4
    // goes into A, back to root, then to its parent. Comparing only the start of the path would
    // accept both.
    for (const std::string& video : {std::string("video.mp4"), std::string("--fs"), std::string("-o/tmp/x"),
                                     std::string("file:///etc/passwd"), std::string("/etc/passwd"),
                                     root + "/../bundles.data", root + "/A/../../x.mp4", std::string("http://a b/"),
                                     std::string("ftp://127.0.0.1/v.mp4"), std::string("")}) {
        // Stopped anew for each video, because a refusal starts the animation again and the next
        // check would otherwise pass by itself.
        engine::SceneManager::getInstance().stopAnimation();
        p.playVideo(video.c_str());
        EXPECT_FALSE(p.isPlayingVideo()) << video;
        EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating()) << video;  // ended at once
        EXPECT_FALSE(DesktopProcesses::isPlayableVideo(video)) << video;
    }
    // That nothing was started cannot be waited for, so a player started by mistake gets a moment
    // to write its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(DesktopPlatformTest, NoPlayerEndsTheVideoAtOnce) {
    const char* oldPath = std::getenv("PATH");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldPath != nullptr ? oldPath : "";
    fs::create_directories(dir / "emptybin");
    setenv("PATH", (dir / "emptybin").c_str(), 1);
    DesktopPlatform p(options);
    engine::SceneManager::getInstance().stopAnimation();
    p.playVideo((trel_test::bundlePaths().bundlePath("A") + "/video.mp4").c_str());
    // Restored before the checks: the recorder scripts of other tests find mv and sleep through
    // PATH.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(p.isPlayingVideo());
    EXPECT_TRUE(engine::SceneManager::getInstance().isAnimating());
}

TEST_F(DesktopPlatformTest, OpenerGetsTheMarkerAndOnlyWebAddresses) {
    const fs::path record = dir / "opener-args";
    options.openerCommand = recorder("opener", record).string();
    DesktopPlatform p(options);
    p.openURL("-h");
    p.openURL("javascript:alert(1)");
    p.openURL("/etc/passwd");
    p.openWebView("file:///etc/passwd");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(record));
    // The same script now records, so its silence above came from the refusals and not from a
    // script that does not run. The & and ? must arrive unchanged, as one argument.
    p.openURL("https://127.0.0.1/app?id=1&x=2");
    ASSERT_TRUE(waitForFile(record));
    EXPECT_EQ(trel_test::readFile(record), "--\nhttps://127.0.0.1/app?id=1&x=2\n");
}

TEST_F(DesktopPlatformTest, ExitApplicationCallsTheHandler) {
    int calls = 0;
    options.exitHandler = [&] { ++calls; };
    DesktopPlatform p(options);
    p.exitApplication();
    EXPECT_EQ(calls, 1);
}

TEST_F(DesktopPlatformTest, ScreenshotCapturesTheFrameTopRowFirstAndCopiesItToThePictures) {
    auto renderer = engine::Renderer::createHeadless(64, 40, engine::Renderer::Backend::Software);
    if (!renderer) GTEST_SKIP() << "no headless renderer here";
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    scenes.setFrameSize(engine::Size(64, 40));
    DesktopPlatform p(options);
    const engine::Size visible = scenes.getVisibleSize();
    // Two triangles covering h/2 to h. The y axis points up, so this is the upper half; the lower
    // half keeps the red clear colour.
    const auto paintTopHalf = [&] {
        const engine::Color4B blue{0, 0, 255, 255};
        const float w = visible.width, h = visible.height;
        const engine::Renderer::Vertex v[6] = {{{0, h / 2}, blue, {}}, {{w, h / 2}, blue, {}}, {{w, h}, blue, {}},
                                               {{0, h / 2}, blue, {}}, {{w, h}, blue, {}},     {{0, h}, blue, {}}};
        renderer->drawTriangles(v, 6, nullptr);
    };
    renderer->setClearColor({1, 0, 0, 1});
    // Two shots in quick succession must give two gallery files, so their names may not collide,
    // while capturaTrel.jpg keeps a single name.
    for (int shot = 0; shot < 2; ++shot) {
        renderer->addCommand(0.f, paintTopHalf);
        // Called before renderFrame, so the picture is of the frame rendered next; the paint
        // command is queued again for each of them.
        p.takeScreenshot();
        renderer->renderFrame(nullptr);
    }
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(writablePath() + "capturaTrel.jpg"));
    EXPECT_EQ(image.getWidth(), 64);
    EXPECT_EQ(image.getHeight(), 40);
    // Rows 3 and 36 of 40 lie far from the colour edge at row 20. JPEG is lossy, hence limits
    // instead of exact values. An image stored bottom row first would have red at the top and
    // fail.
    const engine::Color4B top = image.getPixel(32, 3), bottom = image.getPixel(32, 36);
    EXPECT_GT(top.b, 200);
    EXPECT_LT(top.r, 60);
    EXPECT_GT(bottom.r, 200);
    EXPECT_LT(bottom.b, 60);
    const auto gallery = trel_test::filesBelow(dir / "Pictures");
    EXPECT_EQ(gallery.size(), 2u);
    for (const auto& f : gallery) EXPECT_EQ(f.rfind("Trel-", 0), 0u) << f;
    EXPECT_EQ(p.getLastGalleryCopy().rfind((dir / "Pictures").string(), 0), 0u);
}

}  // namespace
