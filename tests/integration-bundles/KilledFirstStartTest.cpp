// The app killed (signal 9) at 20 random moments of a first start, spread over the time its
// start-up worker copies and unpacks the shipped bundles, then started again offline: every
// bundle shipped in the assets is unpacked, byte for byte as in its archive (as Info-ZIP
// unpacks it), the index says so, and no temporary archive or staging directory is left.
//
// The shipped parks are small, so the asset root used here is the app's own plus one heavy
// shipped bundle: most of the kills then land in the middle of copying and unpacking.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "Classes/bundles/BundleIndexFile.h"
#include "tests/integration-bundles/AppRun.h"

namespace {

namespace fs = std::filesystem;

class KilledFirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-e2e-kill-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        // The app's assets, with bundles/ holding the shipped archives and the heavy one.
        const fs::path assets = dir / "assets";
        fs::create_directories(assets / "bundles");
        for (const auto& e : fs::directory_iterator(std::string(TREL_SOURCE_DIR) + "/assets"))
            fs::create_directory_symlink(e.path(), assets / e.path().filename());
        std::string manifest =
            trel_test::readFile(std::string(TREL_SHIPPED_BUNDLES) + "/bundles.xml");
        for (const auto& e : fs::directory_iterator(TREL_SHIPPED_BUNDLES))
            if (e.path().extension() == ".zip")
                fs::copy_file(e.path(), assets / "bundles" / e.path().filename());
        for (int i = 0; i < 120; ++i)
            trel_test::writeFile(dir / "heavy/clips" / ("part" + std::to_string(i) + ".mp4"),
                                 trel_test::noise(128 * 1024, static_cast<uint32_t>(i)));
        const long heavySize =
            trel_test::packForApp(dir / "heavy", assets / "bundles/PARK_HEAVY.zip");
        ASSERT_GT(heavySize, 0);
        const size_t end = manifest.rfind("</bundles>");
        ASSERT_NE(end, std::string::npos);
        manifest.insert(end,
                        "<bundle id=\"PARK_HEAVY\"><file>PARK_HEAVY.zip</file><type>test</type>"
                        "<serial>1</serial><local>true</local><uncompressedSize>" +
                            std::to_string(heavySize) + "</uncompressedSize></bundle>\n");
        trel_test::writeFile(assets / "bundles/bundles.xml", manifest);

        // What every shipped bundle must come out as, unpacked by Info-ZIP.
        fs::create_directories(dir / "expected");
        for (const auto& e : fs::directory_iterator(assets / "bundles")) {
            if (e.path().extension() != ".zip") continue;
            const std::string id = e.path().stem().string();
            shipped.push_back(id);
            const std::string command = "unzip -q -P '" + trel_test::appZipPassword() + "' '" +
                                        e.path().string() + "' -d '" +
                                        (dir / "expected" / id).string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        std::sort(shipped.begin(), shipped.end());
        ASSERT_GE(shipped.size(), 4u);
        trel_test::writeFile(dir / "start.trel", "wait catalogue\nquit\n");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::vector<std::string> appArgs(const fs::path& data) const {
        return {"--headless", "--offline",
                "--assets",   (dir / "assets").string(),
                "--data",     data.string(),
                "--script",   (dir / "start.trel").string(),
                "--seed",     "1"};
    }
    /// Everything that is wrong with a finished start in `data` ("" when nothing is).
    std::string problemsAfterStart(const fs::path& data) const {
        std::string problems;
        for (const std::string& id : shipped) {
            const fs::path got = data / "bundles" / id, want = dir / "expected" / id;
            const auto files = trel_test::filesBelow(want);
            if (trel_test::filesBelow(got) != files) {
                problems += id + ": other files than its archive's\n";
                continue;
            }
            for (const std::string& f : files)
                if (trel_test::readFile(got / f) != trel_test::readFile(want / f))
                    problems += id + "/" + f + " differs\n";
        }
        BundleIndexFile::Contents index;
        const auto bytes = BundleIndexFile::read((data / "bundles.data").string());
        if (!bytes || BundleIndexFile::decode(*bytes, index) != BundleIndexFile::Status::Ok)
            problems += "no index\n";
        for (const auto& record : index.records)
            if (record.info.local && !record.info.unpacked)
                problems += record.info.id + " not unpacked in the index\n";
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().extension() == ".tmp")
                problems += e.path().filename().string() + " left\n";
        if (fs::exists(data / "bundles.staging")) problems += "bundles.staging left\n";
        return problems;
    }

    fs::path dir;
    std::vector<std::string> shipped;
};

/// Waits (at most 30 s) until the start-up worker has begun to write below `data`: a copy
/// out of the assets, a staging directory or the index. False when it never did.
bool untilTheWorkerWrites(const fs::path& data) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() == ".tmp" || p.filename() == "bundles.staging" ||
                p.filename() == "bundles.data")
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST_F(KilledFirstStart, EveryShippedBundleIsWholeAfterTheNextStartOffline) {
    // How long the worker's copying and unpacking takes here, to spread the kills over it (a
    // kill before the worker writes anything leaves nothing to repair; one after it is done,
    // nothing either). Measured from the worker's first write, the machine's start-up time
    // of the process does not move the moments.
    const pid_t first = trel_test::startApp(appArgs(dir / "whole"), dir / "whole.out");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(untilTheWorkerWrites(dir / "whole"));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(trel_test::waitForApp(first, 120), 0) << trel_test::readFile(dir / "whole.out");
    double unpacking =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(problemsAfterStart(dir / "whole"), "");

    std::mt19937 random(20261225);
    int killed = 0, attempts = 0;
    // A start that is quicker than the measured one (a machine less busy now) ends before its
    // kill: the window shrinks below that moment and the start does not count, so the 20
    // kills all land in the work.
    for (; killed < 20 && attempts < 60; ++attempts) {
        const fs::path data = dir / ("run" + std::to_string(attempts));
        const double at = std::uniform_real_distribution<double>(0.0, unpacking)(random);
        SCOPED_TRACE("killed " + std::to_string(at) + " s into an unpacking of " +
                     std::to_string(unpacking) + " s");
        const pid_t pid = trel_test::startApp(appArgs(data), dir / "killed.out");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(untilTheWorkerWrites(data));
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ::kill(pid, SIGKILL);
        const int status = trel_test::waitForApp(pid, 30);
        EXPECT_TRUE(status == -1 || status == 0) << status;  // killed, or already done
        if (status == -1)
            ++killed;
        else
            unpacking = 0.8 * at;

        const trel_test::AppResult next = trel_test::runApp(appArgs(data), dir / "next.out");
        ASSERT_EQ(next.exitCode, 0) << next.output;
        EXPECT_EQ(problemsAfterStart(data), "");
        std::error_code ignored;
        fs::remove_all(data, ignored);
    }
    std::cout << killed << " kills in " << attempts << " starts; the last window " << unpacking
              << " s\n";
    EXPECT_EQ(killed, 20);
}

}  // namespace
