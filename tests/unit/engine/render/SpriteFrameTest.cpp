// Property-list sheets, sprite frames and frame animations.
#include <fstream>

#include "RenderFixture.h"
#include "engine/actions/ActionManager.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

using namespace engine;
using namespace trel_test;

namespace {

/// A 32 × 16 sheet: "a.png" a red square; "b.png" shown 16 × 8 (left half green, right half
/// blue), stored a quarter turn clockwise at (16, 0); "c.png" an 8 × 8 red block trimmed from
/// a 16 × 16 original whose lower-right quarter it is.
std::string writeSheet() {
    // b.png fills columns 16 to 23 over all 16 rows. Turned clockwise, its left end points up, so
    // green is stored above blue.
    writePicture("sheet.png", 32, 16, [](int x, int y) {
        if (x < 16) return RED;
        if (x < 24) return y < 8 ? GREEN : BLUE;
        return Color4B{0, 0, 0, 0};
    });
    // Builds the entry of one frame. The extra text is inserted as it stands, so it has to be
    // complete key and value pairs.
    auto frame = [](const char* name, const char* rect, const char* extra) {
        return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect +
               "</string>" + extra + "</dict>\n";
    };
    // The stream is closed when the function returns, so the caller can load the list straight
    // away.
    std::ofstream out(scratchDir() + "sheet.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
        << "<key>frames</key><dict>\n"
        << frame("a.png", "{{0,0},{16,16}}", "<key>rotated</key><false/>")
        << frame("b.png", "{{16,0},{16,8}}", "<key>rotated</key><true/>")
        << frame("c.png", "{{0,0},{8,8}}",
                 "<key>offset</key><string>{4,-4}</string>"
                 "<key>sourceSize</key><string>{16,16}</string>")
        << "</dict>\n<key>metadata</key><dict><key>format</key><integer>2</integer>"
        << "<key>textureFileName</key><string>sheet.png</string></dict>\n"
        << "</dict></plist>\n";
    // The name is relative, so the scratch folder must be among the search paths before the sheet
    // is loaded.
    return "sheet.plist";
}

// A suite of its own lets the drawing tests run per backend, while the cache and animation tests
// below run once.
class SheetDrawing : public RenderFixture {};

TEST_P(SheetDrawing, RotatedFrameShowsUpright) {
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile(writeSheet()));
    Sprite* s = Sprite::createWithSpriteFrameName("b.png");
    ASSERT_NE(s, nullptr);
    // The size is that of the upright picture, not the 8 × 16 area it takes up in the sheet.
    EXPECT_EQ(s->getContentSize(), Size(16, 8));
    s->setPosition(80, 60);
    s->setScale(2.f);
    scene->addChild(s);
    frame();
    EXPECT_TRUE(near(pixel(80 - 8, 60), GREEN));
    EXPECT_TRUE(near(pixel(80 + 8, 60), BLUE));
    // Doubled, the upright frame covers x 64 to 95 and y 52 to 67, so y 70 is empty. Drawn as
    // stored it would be 32 high and cover this pixel.
    EXPECT_TRUE(near(pixel(80, 60 + 10), BLACK));
}

TEST_P(SheetDrawing, TrimmedFrameSitsInItsOriginalByItsOffset) {
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile(writeSheet()));
    Sprite* s = Sprite::createWithSpriteFrameName("c.png");
    // Layout uses the untrimmed 16 × 16 size, so trimming a picture does not move or shrink the
    // node.
    EXPECT_EQ(s->getContentSize(), Size(16, 16));
    s->setPosition(80, 60);
    scene->addChild(s);
    frame();
    // The original covers x 72 to 87 and y 52 to 67. The offset (4, -4) moves the block's centre
    // from (80, 60) to (84, 56), so red fills x 80 to 87 and y 52 to 59.
    EXPECT_TRUE(near(pixel(84, 56), RED));
    EXPECT_TRUE(near(pixel(76, 64), BLACK));
    EXPECT_TRUE(near(pixel(76, 56), BLACK));
}

TEST(SpriteFrameCache, LoadsFramesByNameAndRemovesThemWithTheirSheet) {
    FileUtils::getInstance().setSearchPaths({scratchDir()});
    SpriteFrameCache& cache = SpriteFrameCache::getInstance();
    const std::string sheet = writeSheet();
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded(sheet));
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet));
    EXPECT_TRUE(cache.isSpriteFramesWithFileLoaded(sheet));
    SpriteFrame* b = cache.getSpriteFrameByName("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isRotated());
    EXPECT_EQ(b->getRect(), Rect(16, 0, 16, 8));
    // The list gives no sourceSize for b.png, so the original size falls back to the size of the
    // frame.
    EXPECT_EQ(b->getOriginalSize(), Size(16, 8));
    SpriteFrame* c = cache.getSpriteFrameByName("c.png");
    EXPECT_EQ(c->getOffset(), Vec2(4, -4));
    EXPECT_EQ(c->getOriginalSize(), Size(16, 16));
    EXPECT_EQ(cache.getSpriteFrameByName("none.png"), nullptr);

    // A frame replaced since stays when its first sheet goes.
    SpriteFrame* replacement = SpriteFrame::create(solidPicture("replacement.png", 2, 2, BLUE));
    // The name c.png now stands for a frame that did not come from the sheet, so removing the
    // sheet must leave it alone while a.png goes.
    cache.addSpriteFrame(replacement, "c.png");
    cache.removeSpriteFramesFromFile(sheet);
    EXPECT_EQ(cache.getSpriteFrameByName("a.png"), nullptr);
    EXPECT_EQ(cache.getSpriteFrameByName("c.png"), replacement);
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded(sheet));
    EXPECT_FALSE(cache.addSpriteFramesWithFile("missing.plist"));
    TextureCache::getInstance().removeAllTextures();
}

// No renderer is made here; drawFrame() serves to move the running actions on by a fixed time
// step, which makes the shown frame predictable.
class FrameAnimation : public testing::Test {
protected:
    void SetUp() override {
        SceneManager::getInstance().reset();
        FileUtils::getInstance().setSearchPaths({scratchDir()});
        ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile(writeSheet()));
        // The order matters: the tests refer to a.png, b.png and c.png as frames 0, 1 and 2.
        for (const char* n : {"a.png", "b.png", "c.png"})
            frames.push_back(SpriteFrameCache::getInstance().getSpriteFrameByName(n));
        scene = Scene::create();
        SceneManager::getInstance().runWithScene(scene);
        original = SpriteFrame::create(solidPicture("original.png", 4, 4, WHITE));
        sprite = Sprite::createWithSpriteFrame(original);
        scene->addChild(sprite);
    }
    void TearDown() override {
        SceneManager::getInstance().reset();
        SpriteFrameCache::getInstance().removeSpriteFrames();
        TextureCache::getInstance().removeAllTextures();
    }
    // Advances by n steps of 1/60 s, so 6 steps make 0.1 s.
    void frames60(int n) {
        for (int i = 0; i < n; ++i) SceneManager::getInstance().drawFrame(1.f / 60.f);
    }

    // Plain pointers, valid as long as the sprite frame cache holds the frames, which is until
    // TearDown.
    std::vector<SpriteFrame*> frames;
    // Counted, because this frame is not in the cache and the sprite lets go of it while the
    // animation shows others.
    RefPtr<SpriteFrame> original;
    Scene* scene = nullptr;
    Sprite* sprite = nullptr;
};

TEST_F(FrameAnimation, ShowsEachFrameForItsDelayAndKeepsTheLast) {
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.3f);
    sprite->runAction(Animate::create(animation));
    // Frame k shows from k × 0.1 s on.
    struct Step {
        int frames;
        int shown;
    };
    // The step counts add up to 1, 5, 6, 11, 12 and 18 frames. The picture changes at 6 (0.1 s)
    // and at 12 (0.2 s), and 18 frames reach the end at 0.3 s.
    for (const Step& s : {Step{1, 0}, Step{4, 0}, Step{1, 1}, Step{5, 1}, Step{1, 2}, Step{6, 2}}) {
        frames60(s.frames);
        EXPECT_EQ(sprite->getSpriteFrame(), frames[size_t(s.shown)])
            << "after " << SceneManager::getInstance().getTotalFrames() << " frames";
    }
    // The finished action is removed from the sprite, yet the last picture stays because no
    // restoring was asked for.
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(sprite->getSpriteFrame(), frames[2]);
}

TEST_F(FrameAnimation, LoopsAndRestoresTheOriginalFrameWhenAsked) {
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.05f, 2);
    animation->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(animation);
    // Three frames of 0.05 s make a loop of 0.15 s, and two loops make 0.3 s.
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.3f);
    sprite->runAction(animate);
    frames60(10);  // 0.1667 s: second loop, first frame
    EXPECT_EQ(sprite->getSpriteFrame(), frames[0]);
    // After 14 frames the second loop is 0.2333 - 0.15 = 0.0833 s old, which falls into the slot
    // of frame 1 from 0.05 to 0.1 s.
    frames60(4);  // 0.2333 s
    EXPECT_EQ(sprite->getSpriteFrame(), frames[1]);
    frames60(10);
    EXPECT_EQ(sprite->getSpriteFrame(), original.get());
    // Putting the original frame back also brings back its size, 4 × 4.
    EXPECT_EQ(sprite->getContentSize(), Size(4, 4));
}

TEST_F(FrameAnimation, StoppedAnimationRestoresTheOriginalFrameWhenAsked) {
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f);
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(Animate::create(animation));
    // 8 frames are 0.133 s, in the middle of frame 1 and well before the end at 0.3 s.
    frames60(8);
    EXPECT_EQ(sprite->getSpriteFrame(), frames[1]);
    // The action never reaches its end here, so the original frame has to be restored on stopping
    // as well as on finishing.
    sprite->stopAllActions();
    EXPECT_EQ(sprite->getSpriteFrame(), original.get());
}

// SheetDrawing is the one parameterised suite here; without this line its tests would have no
// backend to run on.
TREL_RENDER_BACKENDS(SheetDrawing);

}  // namespace
