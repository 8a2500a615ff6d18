// The catalogue's start-up worker on Android: on a first start it attaches its own thread,
// copies the local bundles out of the packaged assets through the asset-manager layer, and
// its analytics calls reach Java from that thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "EngineOnJvm.h"
#include "engine/io/FileUtils.h"
#include "tests/support/BundleService.h"

namespace {

using trel_test::takeCalls;

namespace fs = std::filesystem;

class StartUpWorker : public EngineOnJvm {};

/// Packaged assets holding the build's local bundles and one more, "BROKEN", whose archive is
/// not a zip file: unpacking it is the worker's one failure, reported as a quality event.
void packageAssetsWithABrokenBundle(const fs::path& root) {
    const fs::path built = TREL_BINARY_DIR "/generated-assets/bundles";
    fs::create_directories(root / "bundles");
    for (const auto& entry : fs::directory_iterator(built))
        if (entry.path().extension() == ".zip")
            fs::copy_file(entry.path(), root / "bundles" / entry.path().filename());
    std::ofstream(root / "bundles/BROKEN.zip") << "not a zip archive";
    std::stringstream manifest;
    manifest << std::ifstream(built / "bundles.xml").rdbuf();
    std::string text = manifest.str();
    text.insert(
        text.rfind("</bundles>"),
        "    <bundle id=\"BROKEN\">\n        <file>BROKEN.zip</file>\n        <type>park</type>\n"
        "        <serial>1</serial>\n        <uncompressedSize>10</uncompressedSize>\n"
        "        <local>true</local>\n    </bundle>\n");
    std::ofstream(root / "bundles/bundles.xml") << text;
}

TEST_F(StartUpWorker, FirstStartUnpacksLocalBundlesAndItsAnalyticsReachJavaFromItsThread) {
    TREL_REQUIRE_JAVA();
    const fs::path assets = dataDir() + "../packaged";
    packageAssetsWithABrokenBundle(assets);
    trel_test::setAssetRoot(assets.string());
    engine::FileUtils::getInstance().setSearchPaths({assets.string(), TREL_SOURCE_DIR "/assets"});
    MediaBundles& bundles = *AppBundles::get();
    bundles.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bundles.finishedStart() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(bundles.finishedStart());

    const std::vector<std::string> threads = trel_test::callThreads();
    const std::vector<std::u16string> calls = takeCalls();
    ASSERT_EQ(calls.size(), threads.size());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), u"Platform.getAssetManager()");
    EXPECT_NE(threads.front(), "main");
    int qualityEvents = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(u"Platform.qualityEvent(MediaBundles:unzipError|", 0) != 0) continue;
        ++qualityEvents;
        EXPECT_EQ(threads[i], threads.front()) << "call " << i;  // the worker's own thread
    }
    EXPECT_EQ(qualityEvents, 1);
    EXPECT_EQ(calls.back(),
              u"TrelActivity.isConnected()");  // finishedStart asks on the main thread
    EXPECT_EQ(threads.back(), "main");

    int unpacked = 0;
    for (const std::string& id : bundles.catalogue().ids()) {
        const BundleInfo& info = bundles.catalogue().at(id);
        ASSERT_TRUE(info.local) << id;
        EXPECT_EQ(info.unpacked, id != "BROKEN") << id;
        unpacked += info.unpacked ? 1 : 0;
    }
    EXPECT_EQ(unpacked, 6);  // three parks, their pictures, one story and one clip
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("PARK_MUSIC")));
}

}  // namespace
