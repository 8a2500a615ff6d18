// trel-layout, the layout viewer: a good layout becomes a picture of the screen, a broken one
// prints the builder's exact error and fails.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/render/Image.h"

namespace {

namespace fs = std::filesystem;

class LayoutViewerTest : public ::testing::Test {
protected:
    void SetUp() override { dir = uitest::makeTempDir("trel-layout-viewer-"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the viewer; answers its exit status and keeps its stderr lines.
    int run(const std::vector<std::string>& args) { return runProgram(TREL_LAYOUT_VIEWER, args); }
    // Runs `program` (a copy of the viewer) the same way.
    int runProgram(const std::string& program, const std::vector<std::string>& args) {
        std::string command = "'" + program + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " 2> '" + (dir / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(dir / "stderr.txt");
        errors.clear();
        for (std::string line; std::getline(in, line);) errors.push_back(line);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::testing::AssertionResult printed(const std::string& line) const {
        if (std::find(errors.begin(), errors.end(), line) != errors.end()) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "stderr was:";
        for (const std::string& error : errors) failure << "\n  " << error;
        return failure;
    }

    fs::path dir;
    std::vector<std::string> errors;
};

TEST_F(LayoutViewerTest, RendersTheSampleLayoutToAPicture) {
    const std::string out = (dir / "sample.png").string();
    ASSERT_EQ(run({uitest::fixturesDir() + "sample.xml", "--bundle-dir", uitest::fixturesDir(),
                   "--out", out, "--size", "1024x768"}),
              0)
        << ::testing::PrintToString(errors);
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(out));
    ASSERT_EQ(image.getWidth(), 1024);
    ASSERT_EQ(image.getHeight(), 768);
    // The sun's centre, 30 in from the upper-left corner plus half its 160 px.
    const engine::Color4B sun = image.getPixel(110, 110);
    EXPECT_GT(sun.r, 230);
    EXPECT_GT(sun.g, 200);
    EXPECT_LT(sun.b, 80);
    // The green face of the play button, 200 below the centre of the screen.
    const engine::Color4B button = image.getPixel(512 - 18, 384 + 200);
    EXPECT_LT(button.r, 90);
    EXPECT_GT(button.g, 170);
    // The pink title text, 85 above the centre of the screen.
    int pink = 0;
    for (int y = 284; y < 316; ++y) {
        for (int x = 380; x < 644; ++x) {
            const engine::Color4B p = image.getPixel(x, y);
            if (p.r > 200 && p.g < 140 && p.b > 120) ++pink;
        }
    }
    EXPECT_GT(pink, 500);
    // Sky at the top edge.
    const engine::Color4B sky = image.getPixel(512, 4);
    EXPECT_GT(sky.b, 240);
    EXPECT_LT(sky.r, 120);
}

TEST_F(LayoutViewerTest, BrokenLayoutPrintsTheExactErrorAndFails) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {R"(<ui><image file="pics/nope.png"/></ui>)", "File pics/nope.png does not exist"},
        {R"(<ui><button/></ui>)", "Invalid node button"},
        {R"(<ui><group)", "Invalid xml"},
        {R"(<ui><label font="fonts/blocks.fnt" hAlign="J"/></ui>)", "'hAlign' isn't 'L|C|R'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const fs::path layout = dir / "broken.xml";
        std::ofstream(layout) << c.xml;
        const fs::path out = dir / "broken.png";
        EXPECT_EQ(
            run({layout.string(), "--bundle-dir", uitest::fixturesDir(), "--out", out.string()}),
            1);
        EXPECT_TRUE(printed(c.message));
        EXPECT_FALSE(fs::exists(out));
    }
}

// Installed under a prefix, the viewer's default pictures are the assets installed beside it,
// not the tree it was built from.
TEST_F(LayoutViewerTest, InstalledViewerDefaultsToTheAssetsInstalledBesideIt) {
    const fs::path prefix = dir / "prefix";
    const fs::path assets = prefix / TREL_INSTALLED_ASSETS;
    fs::create_directories(prefix / "bin");
    fs::create_directories(assets / "commons");
    fs::create_directories(assets / "pics");
    fs::copy_file(TREL_LAYOUT_VIEWER, prefix / "bin" / "trel-layout");
    std::ofstream(assets / "commons" / "config.xml") << "<config/>";
    fs::copy_file(uitest::fixturesDir() + "pics/sun.png", assets / "pics" / "installed_sun.png");
    const fs::path layout = dir / "installed.xml";
    std::ofstream(layout) << R"(<ui><image id="sun" file="pics/installed_sun.png"/></ui>)";
    const std::string out = (dir / "installed.png").string();

    EXPECT_EQ(run({layout.string(), "--out", out}), 1);  // the build tree's assets lack it
    EXPECT_TRUE(printed("File pics/installed_sun.png does not exist"));

    ASSERT_EQ(
        runProgram((prefix / "bin" / "trel-layout").string(), {layout.string(), "--out", out}), 0)
        << ::testing::PrintToString(errors);
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(out));
    const engine::Color4B sun = image.getPixel(512, 384);  // the sun at the centre of the screen
    EXPECT_GT(sun.r, 230);
    EXPECT_LT(sun.b, 80);
}

TEST_F(LayoutViewerTest, MissingLayoutFileAndBadArguments) {
    const std::string out = (dir / "x.png").string();
    const std::string missing = (dir / "none.xml").string();
    EXPECT_EQ(run({missing, "--out", out}), 1);
    EXPECT_TRUE(printed("File " + missing + " not found"));
    EXPECT_EQ(run({missing}), 2);  // no --out
    EXPECT_EQ(run({missing, "--out", out, "--size", "1024by768"}), 2);
    EXPECT_EQ(run({missing, "--out", out, "--colour", "red"}), 2);
}

}  // namespace
