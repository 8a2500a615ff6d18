// The data folder belongs to one running Trel, and only to Trel: copies started together on
// one folder (a parent who double-clicks the icon twice), a copy killed with signal 9, and a
// folder that holds a user's own files. Real processes of the app, headless and offline.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "tests/integration-bundles/AppRun.h"
#include "tests/integration-bundles/ShippedBundles.h"

namespace {

namespace fs = std::filesystem;

class OneDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-e2e-folder-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        shipped = trel_test::unpackShippedForComparison(TREL_SHIPPED_BUNDLES, dir / "expected");
        ASSERT_GE(shipped.size(), 4u);
        // Long enough (a few hundred frames after the start-up work) for every other copy
        // started with it to find the folder taken.
        trel_test::writeFile(dir / "start.trel", "wait catalogue\nframes 240\nquit\n");
        // Holds the folder until it is killed (the wait gives up after 60 s).
        trel_test::writeFile(dir / "hold.trel", "wait catalogue\nwait bundle NO_SUCH\nquit\n");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::vector<std::string> appArgs(const fs::path& data, const char* script = "start.trel",
                                     std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--headless",  "--offline", "--data",
                                      data.string(), "--script",  (dir / script).string(),
                                      "--seed",      "1"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string problems(const fs::path& data) const {
        return trel_test::problemsAfterStart(data, dir / "expected", shipped);
    }
    /// Whether some process holds the folder's lock now.
    static bool lockHeld(const fs::path& data) {
        const int fd = ::open((data / "trel.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    /// Waits (at most 30 s) until some process holds the folder's lock.
    static bool untilLockHeld(const fs::path& data) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!lockHeld(data)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    fs::path dir;
    std::vector<std::string> shipped;
};

class CopiesStartedTogether : public OneDataFolder, public ::testing::WithParamInterface<int> {};

// 20 rounds; every other one on a new folder (a first start, the shipped bundles unpacked
// while the others knock), the rest on the folder of the round before (its index read).
TEST_P(CopiesStartedTogether, ExactlyOneRunsTheOthersExitWithTheMessageAndNothingIsLost) {
    const int copies = GetParam();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path data = dir / ("data" + std::to_string(round / 2));
        std::vector<pid_t> pids;
        for (int c = 0; c < copies; ++c)
            pids.push_back(trel_test::startApp(appArgs(data), dir / ("copy" + std::to_string(c))));
        int ran = 0, refused = 0;
        for (int c = 0; c < copies; ++c) {
            ASSERT_GT(pids[c], 0);
            const int status = trel_test::waitForApp(pids[c], 120);
            const std::string output = trel_test::readFile(dir / ("copy" + std::to_string(c)));
            if (status == 0) {
                ++ran;
            } else {
                EXPECT_EQ(status, 1) << output;
                EXPECT_NE(output.find("trel: another Trel is using " + data.string()),
                          std::string::npos)
                    << output;
                ++refused;
            }
        }
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(refused, copies - 1);
        EXPECT_EQ(problems(data), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiesStartedTogether, ::testing::Values(2, 3),
                         [](const auto& param) { return std::to_string(param.param) + "Copies"; });

TEST_F(OneDataFolder, CopyKilledWithSignal9FreesTheFolder) {
    const fs::path data = dir / "data";
    const pid_t holder = trel_test::startApp(appArgs(data, "hold.trel"), dir / "holder.out");
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(untilLockHeld(data));
    const trel_test::AppResult second = trel_test::runApp(appArgs(data), dir / "second.out");
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("trel: another Trel is using " + data.string()), std::string::npos)
        << second.output;
    ::kill(holder, SIGKILL);
    EXPECT_EQ(trel_test::waitForApp(holder, 30), -1);
    EXPECT_FALSE(lockHeld(data));
    const trel_test::AppResult next = trel_test::runApp(appArgs(data), dir / "next.out");
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(problems(data), "");
}

// A user's files, in a folder that is not Trel's (given by mistake, --data ~): the folder is
// refused, and nothing in it is touched or added.
const std::vector<std::pair<std::string, std::string>> kUserFiles{
    {"bundles/mydoc.txt", "my document"},
    {"settings/notes.txt", "my notes"},
    {"report.tmp", "my report"}};

void putUserFiles(const fs::path& folder) {
    for (const auto& [name, text] : kUserFiles) trel_test::writeFile(folder / name, text);
}

void expectUserFiles(const fs::path& folder) {
    for (const auto& [name, text] : kUserFiles)
        EXPECT_EQ(trel_test::readFile(folder / name), text) << name;
}

TEST_F(OneDataFolder, UsersFolderIsRefusedAndNothingInItIsTouched) {
    const fs::path users = dir / "home";
    putUserFiles(users);
    const trel_test::AppResult refused = trel_test::runApp(appArgs(users), dir / "users.out");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find(users.string() + " holds files that are not Trel's"),
              std::string::npos)
        << refused.output;
    expectUserFiles(users);
    EXPECT_EQ(trel_test::filesBelow(users).size(), kUserFiles.size());  // nothing added
}

// The same files put into Trel's own folder: a start without an index (the cache started
// afresh) and with --set (the settings copy made again) leaves them alone.
TEST_F(OneDataFolder, UsersFilesInTrelsOwnFolderAreKept) {
    const fs::path ours = dir / "data";
    ASSERT_EQ(trel_test::runApp(appArgs(ours), dir / "first.out").exitCode, 0);
    putUserFiles(ours);
    fs::remove(ours / "bundles.data");
    const trel_test::AppResult again = trel_test::runApp(
        appArgs(ours, "start.trel", {"--set", "MaxCacheSize=300000000"}), dir / "again.out");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    expectUserFiles(ours);
    EXPECT_EQ(problems(ours), "");
}

}  // namespace
