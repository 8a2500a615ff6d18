/*
 * Gives a layout test a freshly reset engine, the fixtures as asset root and a temporary
 * directory, and undoes this afterwards. Layout text passes from buildUi, which adds the root
 * element, through build and writeTemp into a file that UiBuilder loads; the result stays in
 * builder until the next build or TearDown. SetUp has to run first, because it makes the directory
 * those files go into.
 */
#include "UiTestSupport.h"

#include <stdlib.h>

#include <fstream>

#include "engine/base/AutoreleasePool.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

namespace uitest {

std::string fixturesDir() {
    return std::string(TREL_SOURCE_DIR) + "/tests/unit/ui/fixtures/";
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    // mkdtemp needs the six trailing X and overwrites them in place, so the pattern must be a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a temporary directory";
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

void LayoutTest::SetUp() {
    auto& scenes = engine::SceneManager::getInstance();
    scenes.reset();
    scenes.setFrameSize(engine::Size(1280.f, 720.f));
    engine::FileUtils::getInstance().setSearchPaths({fixturesDir()});
    tempDir = makeTempDir("trel-ui-");
}

void LayoutTest::TearDown() {
    builder.reset();
    engine::SceneManager::getInstance().reset();
    engine::AutoreleasePool::getInstance().clear();
    std::filesystem::remove_all(tempDir);
}

std::string LayoutTest::writeTemp(const std::string& name, const std::string& text) {
    const std::filesystem::path path = tempDir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

UiBuilder* LayoutTest::build(const std::string& xml, const UiBuilder::WidgetCreators& creators) {
    // Counting up before use gives layout1.xml, then layout2.xml, so several builds in one test
    // don't share a file.
    const std::string file = writeTemp("layout" + std::to_string(++fileCounter) + ".xml", xml);
    builder = UiBuilder::create(file, creators);
    return builder.get();
}

UiBuilder* LayoutTest::buildUi(const std::string& body) {
    return build("<ui>" + body + "</ui>");
}

}  // namespace uitest
