// Its own program (its configuration names this program's server): a start with the content
// server reachable still asks it for the network manifest, because the connectivity probe has
// its first answer before the catalogue first asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Classes/app/AppContext.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/system/System.h"
#include "engine/base/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Runs the main-thread queue (real time, at most `limit`) until `done`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    for (auto waited = 0ms; waited < limit && !done(); waited += 10ms) {
        engine::SceneManager::getInstance().getScheduler()->runFunctionsInMainThread();
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class OnlineStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new trel_test::TestHttpServer();
        server->serve("/site/bundles.xml", {.body = "<?xml version=\"1.0\"?><bundles></bundles>"});
        std::string pattern = (fs::temp_directory_path() / "trel-online-XXXXXX").string();
        root = mkdtemp(pattern.data());
        std::string config = trel_test::kTestConfig;
        const std::string from = "http://127.0.0.1:9/site";
        config.replace(config.find(from), from.size(), server->url("/site"));
        trel_test::writeFile(root / "assets/commons/config.xml", config);
        engine::FileUtils::getInstance().setSearchPaths({(root / "assets").string()});
    }
    static void TearDownTestSuite() {
        delete server;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /// Makes an app context over a DesktopPlatform, runs the catalogue's start, and answers
    /// whether the server was asked for the manifest (waiting at most 2 s for the request).
    static bool manifestRequestedOnStart(bool offline) {
        engine::FileUtils::getInstance().setWritablePath((root / (offline ? "data-off" : "data-on")).string());
        const size_t before = manifestRequests();
        DesktopPlatform::Options options;
        options.offline = offline;
        options.analyticsFile = (root / "analytics.jsonl").string();
        auto context = std::make_unique<AppContext>(std::make_unique<DesktopPlatform>(options));
        AppBundles::get()->start();
        EXPECT_TRUE(eventually([] { return AppBundles::get()->finishedStart(); }));
        const bool requested = eventually([before] { return manifestRequests() > before; }, 2s);
        context.reset();
        EXPECT_EQ(System::getInstance()->getPlatform(), nullptr);  // it agreed to be destroyed
        return requested;
    }

    static size_t manifestRequests() {
        const std::vector<std::string> seen = server->requests();
        return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const std::string& target) {
            return target.rfind("/site/bundles.xml", 0) == 0;
        }));
    }

    static inline trel_test::TestHttpServer* server = nullptr;
    static inline fs::path root;
};

TEST_F(OnlineStart, AReachableServerIsAskedForTheNetworkManifest) {
    EXPECT_TRUE(manifestRequestedOnStart(false));
}

TEST_F(OnlineStart, AnOfflineStartAsksNobody) {
    EXPECT_FALSE(manifestRequestedOnStart(true));
}

}  // namespace
