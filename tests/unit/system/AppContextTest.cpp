// The app's context: one run's System, configuration and AppState, made and ended as a whole.
#include "Classes/app/AppContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Classes/app/AppBundles.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/io/FileUtils.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

// Gives each test its own temporary folder, whose assets are searched before the process's shared
// ones. The contexts are made inside the tests, because their beginning and end are what is
// checked.
class AppContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trel-context-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // mutable buffer.
        dir = mkdtemp(pattern.data());
        auto& files = engine::FileUtils::getInstance();
        files.setSearchPaths({(dir / "assets").string(), trel_test::processAssetRoot().string()});
        ASSERT_TRUE(files.setWritablePath((dir / "data").string()));
    }
    void TearDown() override {
        // The overload taking an error code does not throw, so a failed clean-up cannot break the
        // tear-down.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    /// A "commons/config.xml" in front of the process's one, with its own ZipPassword.
    void writeConfig(const std::string& password) {
        std::string text = trel_test::kTestConfig;
        const std::string from = "s3cret-Zip";
        // If the test configuration no longer held this password, find would give npos and replace
        // would throw, so the mismatch cannot go unnoticed.
        text.replace(text.find(from), from.size(), password);
        trel_test::writeFile(dir / "assets/commons/config.xml", text);
    }

    std::filesystem::path dir;
};

TEST_F(AppContextTest, AContextInitialisesSystemOverItsPlatformAndItsEndDestroysIt) {
    auto made = std::make_unique<trel_test::FakePlatform>();
    made->destroyAnswer = false;  // kept, so the test can look at it afterwards
    // Taken before the move below, which leaves the unique_ptr empty.
    trel_test::FakePlatform* platform = made.get();
    {
        AppContext context(std::move(made));
        EXPECT_EQ(&context.system(), System::getInstance());
        EXPECT_EQ(System::getInstance()->getPlatform(), platform);
        EXPECT_NE(AppBundles::get(), nullptr);
    }
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"init", "destroy"}));
    EXPECT_EQ(AppBundles::get(), nullptr);
    EXPECT_EQ(System::getInstance()->getPlatform(), nullptr);
    // With destroyAnswer false the platform outlives its context, so the test has to delete it.
    delete platform;
}

TEST_F(AppContextTest, TheNextContextStartsFreshWithTheConfigurationReadAgain) {
    writeConfig("first");
    {
        // The inner block ends this context before the second file is written and the next context
        // is made, so the two do not overlap.
        AppContext context(std::make_unique<trel_test::FakePlatform>());
        EXPECT_EQ(Config::getString("ZipPassword"), "first");
        AppState& state = context.system().appState;
        // These fields are moved off their starting values, so the checks on the next context can
        // tell a fresh state from one carried over.
        state.lastPark = 2;
        state.homeWasAnimated = true;
        state.navigation.currentSceneId = "HomeScene";
        state.gameOpeners.emplace_back("keytar", [] {});
    }
    writeConfig("second");
    AppContext context(std::make_unique<trel_test::FakePlatform>());
    EXPECT_EQ(Config::getString("ZipPassword"), "second");
    const AppState& state = context.system().appState;
    EXPECT_EQ(state.lastPark, 0);
    EXPECT_FALSE(state.homeWasAnimated);
    EXPECT_EQ(state.navigation.currentSceneId, "");
    EXPECT_TRUE(state.gameOpeners.empty());
}

TEST_F(AppContextTest, ItsEndStopsTheSoundsAndTheSilentBackendStartsAFreshRecord) {
    auto& audio = engine::AudioEngine::getInstance();
    audio.useVirtualBackend();
    {
        AppContext context(std::make_unique<trel_test::FakePlatform>());
        audio.playEffect("commons/btn_home.wav");
        ASSERT_FALSE(audio.getVirtualBackend()->getCallLog().empty());
    }
    ASSERT_NE(audio.getVirtualBackend(), nullptr);
    // The backend is fetched again after the context has ended, so the check holds whether the log
    // was cleared or the backend replaced.
    EXPECT_TRUE(audio.getVirtualBackend()->getCallLog().empty());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(AppContextTest, ConfigResetMakesTheNextLookUpReadTheFileAgain) {
    AppContext context(std::make_unique<trel_test::FakePlatform>());
    writeConfig("one");
    // The context may already have read the configuration, so the newly written file counts only
    // after a reset.
    Config::reset();
    EXPECT_EQ(Config::getString("ZipPassword"), "one");
    writeConfig("two");
    EXPECT_EQ(Config::getString("ZipPassword"), "one") << "read once until reset";
    Config::reset();
    EXPECT_EQ(Config::getString("ZipPassword"), "two");
}

}  // namespace
