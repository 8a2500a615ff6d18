// Inputs the fuzz targets (fuzz/) found, kept so the faults stay fixed.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RenderFixture.h"
#include "engine/host/HeadlessHost.h"
#include "engine/render/BitmapFont.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

using namespace engine;
using namespace trel_test;

namespace {

const std::string kFonts = std::string(TREL_SOURCE_DIR) + "/assets/fonts/";

std::string fixturePath(const std::string& name) {
    return std::string(TREL_SOURCE_DIR) + "/tests/unit/engine/render/fixtures/" + name;
}

std::string fixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A char line whose id reads "info": strtof took it for infinity, and converting that to a
// code point was undefined. Ids and page numbers that are no integer in range (or a page id
// that would size the page table to a billion entries) now make the font malformed.
TEST(BitmapFontFuzz, IdsThatAreNoSmallIntegersMakeTheFontMalformed) {
    const std::string head = "common lineHeight=38 base=30\npage id=0 file=\"text_32.png\"\n";
    ASSERT_NE(BitmapFont::parse(head + "char id=65 x=0 y=0 width=4 height=4 page=0\n", kFonts), nullptr);
    EXPECT_EQ(BitmapFont::parse(fixture("font_char_id_info.fnt"), kFonts), nullptr);
    for (const char* line : {"char id=info x=0", "char id=-1", "char id=1e30", "char id=4294967361",
                             "char id=65 page=inf", "char id=65 page=-1", "char id=65.5",
                             "page id=1000000000 file=\"text_32.png\"", "page id=nan file=\"text_32.png\"",
                             "kerning first=inf second=65 amount=1", "kerning first=65 second=-66 amount=1"})
        EXPECT_EQ(BitmapFont::parse(head + line + "\n", kFonts), nullptr) << line;
    TextureCache::getInstance().removeAllTextures();
}

class SheetFuzz : public RenderFixture {};

// A sheet whose frame is 1.2e105 pixels wide (infinite as a float): drawing its sprite on the
// software backend converted a NaN piece count to int, and a merely huge frame would have cut
// the quad into billions of pieces. Such frames are now skipped, and a quad that is still
// huge draws in a bounded number of pieces.
TEST_P(SheetFuzz, FrameWithAnInfiniteRectangleIsSkippedAndHugeQuadsStillDraw) {
    namespace fs = std::filesystem;
    const std::string sheet = scratchDir() + "fuzz_sheet.plist";
    fs::copy_file(fixturePath("sheet_frame_width_inf.plist"), sheet, fs::copy_options::overwrite_existing);
    fs::copy_file(kFonts + "../home/clips.png", scratchDir() + "fuzz_sheet.png",
                  fs::copy_options::overwrite_existing);
    SpriteFrameCache& frames = SpriteFrameCache::getInstance();
    ASSERT_TRUE(frames.addSpriteFramesWithFile(sheet));
    EXPECT_EQ(frames.getSpriteFrameByName("clips_0.png"), nullptr);
    Sprite* huge = Sprite::create("home/clips_ref.png");
    ASSERT_NE(huge, nullptr);
    huge->setScale(1e30f);
    scene->addChild(huge);
    SceneManager::getInstance().drawFrame(1.f / 60);
}

TREL_RENDER_BACKENDS(SheetFuzz);

// A layout whose group had scaleY="1800": on the software backend the upright copy of its
// page made a picture of the whole scaled page first (615 MB for one sprite). A picture
// drawn far larger than the frame now goes through the bounded triangles, and still covers it.
TEST_P(SheetFuzz, PictureScaledFarBeyondTheFrameDrawsWithoutAPictureOfItsWholeSize) {
    Sprite* page = Sprite::create(solidPicture("fuzz_page.png", 40, 40, GREEN));
    ASSERT_NE(page, nullptr);
    page->setPosition({W / 2.f, H / 2.f});
    page->setScaleX(60.f);
    page->setScaleY(600.f);  // 2400 x 24000 pixels: 230 MB as one RGBA picture
    scene->addChild(page);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    frame();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "KiB more at the peak";
    EXPECT_TRUE(near(pixel(W / 2, H / 2), GREEN));
    EXPECT_TRUE(near(pixel(2, 2), GREEN));
}

// Found while writing the script target: "wait 1e10" is 6e11 frames, which wrapped around to
// some other int (here a negative one: no frames at all) and the script went on as if it had
// waited. A duration beyond what `frames N` may ask for (1e9 frames) is now malformed.
TEST(HeadlessScriptFuzz, DurationsBeyondTheFrameLimitAreMalformed) {
    SceneManager& sm = SceneManager::getInstance();
    sm.reset();
    auto host = HeadlessHost::create({64, 48, Renderer::Backend::Software});
    ASSERT_NE(host, nullptr);
    Scene* scene = Scene::create();
    scene->setName("FuzzScene");
    sm.runWithScene(scene);
    const uint64_t start = sm.getTotalFrames();
    for (const char* line : {"wait 1e10", "wait 3e38", "drag 0 0 10 10 1e10", "wait 16666667"}) {
        EXPECT_EQ(host->runScriptText(line, "fuzz"), 1) << line;
        EXPECT_NE(host->getLastError().find("expected"), std::string::npos) << host->getLastError();
    }
    EXPECT_EQ(sm.getTotalFrames(), start);
    EXPECT_EQ(host->runScriptText("wait 0.5\ndrag 0 0 10 10 0.1", "fuzz"), 0);
    sm.reset();
}

}  // namespace
