// The bundles shipped in the app are never lost: a content server whose manifest leaves them
// out, then a start offline, and every park is there and every game opens. Real processes of
// the app against the test server on 127.0.0.1.
#include <gtest/gtest.h>

#include "tests/integration-bundles/AppRun.h"
#include "tests/integration-bundles/ShippedBundles.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

// Every game of every park, opened from the park selector and left with the back key.
constexpr const char* kEveryGame = R"(wait catalogue
wait 5.2
expect scene HomeScene
tap @games
expect scene ParkSelectorScene
wait 1.5
tap @painting
expect scene PaintingScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @freedrawing
expect scene FreeDrawingScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @next
wait 1.5
tap @keytar
expect scene KeytarScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @drum
expect scene DrumScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @xylofon
expect scene XylofonScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @tuba
expect scene TubaScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @accordion
expect scene AccordionScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @next
wait 1.5
tap @tictactoe
expect scene TicTacToeScene
key back
expect scene ParkSelectorScene
wait 1.5
tap @whack
expect scene WhackAPuppetScene
key back
expect scene ParkSelectorScene
quit
)";

TEST(ShippedBundles, ManifestWithoutThemThenAnOfflineStartHasEveryParkAndEveryGameOpens) {
    std::string pattern = (fs::temp_directory_path() / "trel-e2e-shipped-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const std::vector<std::string> shipped =
        trel_test::unpackShippedForComparison(TREL_SHIPPED_BUNDLES, dir / "expected");
    const fs::path data = dir / "data";
    trel_test::writeFile(dir / "online.trel",
                         "wait catalogue\nwait bundle NEWS\nframes 60\nquit\n");
    trel_test::writeFile(dir / "games.trel", kEveryGame);

    // First start online: the server lists one bundle of its own and none of the shipped.
    trel_test::writeFile(dir / "news/video.mp4", trel_test::noise(5000, 3));
    const long newsSize = trel_test::packForApp(dir / "news", dir / "NEWS.zip");
    ASSERT_GT(newsSize, 0);
    {
        trel_test::TestHttpServer server;
        server.serve("/bundles.xml",
                     {.body = "<bundles><bundle id=\"NEWS\"><file>NEWS.zip</file><type>video</type>"
                              "<serial>1</serial><autoload>true</autoload><uncompressedSize>" +
                              std::to_string(newsSize) + "</uncompressedSize></bundle></bundles>"});
        server.serve("/NEWS.zip", {.body = trel_test::readFile(dir / "NEWS.zip")});
        const trel_test::AppResult online = trel_test::runApp(
            {"--headless", "--data", data.string(), "--script", (dir / "online.trel").string(),
             "--seed", "1", "--set", "BundlesSite=" + server.url("")},
            dir / "online.out", 300);
        ASSERT_EQ(online.exitCode, 0) << online.output;
    }
    const auto index = trel_test::readIndex(data / "bundles.data");
    ASSERT_TRUE(index);
    bool merged = false;  // the manifest was taken: its bundle is in the index
    for (const trel_test::IndexRecord& r : *index) merged = merged || r.id == "NEWS";
    EXPECT_TRUE(merged);
    EXPECT_EQ(trel_test::problemsAfterStart(data, dir / "expected", shipped), "");

    // Then offline: every park is there, and every game opens and goes back.
    const trel_test::AppResult offline =
        trel_test::runApp({"--headless", "--offline", "--data", data.string(), "--script",
                           (dir / "games.trel").string(), "--seed", "1"},
                          dir / "offline.out", 400);  // 4,000 frames: slow on a busy machine
    EXPECT_EQ(offline.exitCode, 0) << offline.output;
    EXPECT_EQ(trel_test::problemsAfterStart(data, dir / "expected", shipped), "");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
