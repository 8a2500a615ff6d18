// A scripted headless run over a screen that uses every kind of drawing, with screenshots.
// The pictures land in the test's working folder (render-demo.png, render-demo-pressed.png).
#include <cmath>
#include <numbers>

#include "RenderFixture.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/host/HeadlessHost.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"

using namespace engine;
using namespace trel_test;

namespace {

/// A rounded button picture: `fill` inside, a darker rim.
std::string buttonPicture(const std::string& name, Color4B fill) {
    return writePicture(name, 240, 100, [fill](int x, int y) {
        // Zero along the straight middle part, x 50 to 189, and growing towards the round ends.
        const float dx = std::max(0.f, std::fabs(x - 119.5f) - 70.f);
        const float dy = std::max(0.f, std::fabs(y - 49.5f) - 0.f);
        const float d = std::hypot(dx, dy);  // a stadium of radius 50
        // The corner (0, 0) has dx = 49.5 and dy = 49.5, so d is about 70 and the pixel is clear.
        if (d > 49.5f) return Color4B{0, 0, 0, 0};
        // The rim is the outer 7.5 pixels at half brightness: a fill of (255, 140, 40) gives (127,
        // 70, 20).
        if (d > 42.f) return Color4B{uint8_t(fill.r / 2), uint8_t(fill.g / 2), uint8_t(fill.b / 2), 255};
        return fill;
    });
}

// Builds one screen with a sky, discs, labels, a button, strokes and a drawing surface, then lets
// a headless host play a script over it. The members keep what the script changes, so the test can
// check it afterwards.
class RenderDemo : public testing::Test {
protected:
    void SetUp() override {
        SceneManager::getInstance().reset();
        // The scratch folder holds the pictures generated in buildScene(), the assets folder the
        // fonts.
        FileUtils::getInstance().setSearchPaths({scratchDir(), std::string(TREL_SOURCE_DIR) + "/assets/"});
        host = HeadlessHost::create();
        ASSERT_NE(host, nullptr);
        buildScene();
    }
    void TearDown() override {
        // The scene goes before the host it ran on. The caches are shared with other tests and are
        // emptied last.
        SceneManager::getInstance().reset();
        host.reset();
        SpriteFrameCache::getInstance().removeSpriteFrames();
        TextureCache::getInstance().removeAllTextures();
        BitmapFont::purgeCache();
    }

    void buildScene() {
        Scene* scene = Scene::create();
        scene->setName("DemoScene");
        const Size size = SceneManager::getInstance().getVisibleSize();

        // The gradients stay within a byte over the whole picture: red reaches 90 + 63 = 153,
        // green 170 + 47 = 217, and blue falls to 250 - 15 = 235.
        Sprite* sky = Sprite::create(writePicture("demo_sky.png", 256, 192, [](int x, int y) {
            return Color4B{uint8_t(90 + y / 3), uint8_t(170 + y / 4), uint8_t(250 - x / 16), 255};
        }));
        sky->setPosition(size.width / 2, size.height / 2);
        sky->setScale(size.width / 256.f, size.height / 192.f);
        // The negative order keeps the sky behind the nodes added later.
        scene->addChild(sky, -1);

        // Hills: a big rotated, tinted disc on each side.
        const std::string disc = writePicture("demo_disc.png", 128, 128, [](int x, int y) {
            // Distance from the disc's centre, which lies between pixels 63 and 64. Alpha falls
            // from full to none over the last pixel: a distance of 63 gives 0.5 * 255, cut to 127.
            // The disc is white so that setColor() decides its colour.
            const float d = std::hypot(x - 63.5f, y - 63.5f);
            return Color4B{255, 255, 255, uint8_t(std::clamp(63.5f - d, 0.f, 1.f) * 255.f)};
        });
        for (int i = 0; i < 12; ++i) {
            Sprite* s = Sprite::create(disc);
            s->setPosition(60.f + 82.f * float(i), 40.f + 30.f * float(i % 3));
            s->setScale(1.2f - 0.05f * float(i % 4), 0.8f);
            s->setRotation(15.f * float(i));
            s->setColor({uint8_t(60 + 10 * i), 200, uint8_t(60 + 5 * i)});
            // The last disc, i = 11, gets 244. From i = 14 the sum would pass 255 and wrap round
            // to 0, so more discs need a smaller step.
            s->setOpacity(uint8_t(200 + 4 * i));
            scene->addChild(s);
        }

        title = Label::createWithBMFont("fonts/title_72.fnt", "Trel", TextHAlignment::CENTER);
        title->setPosition(size.width / 2, 650);
        title->setColor({255, 214, 40});
        scene->addChild(title);

        // The text is wider than the 600 allowed and wraps. The button's callback replaces it
        // later.
        caption = Label::createWithBMFont("fonts/text_32.fnt",
                                          "Sprites, labels, buttons, strokes and a drawing "
                                          "surface, all in one frame.",
                                          TextHAlignment::CENTER, 600.f);
        caption->setPosition(size.width / 2, 520);
        scene->addChild(caption);

        Label* left = Label::createWithBMFont("fonts/title_32.fnt", "left", TextHAlignment::LEFT);
        // Anchored at its left edge, the text starts at x = 40 whatever its width. The label on
        // the right mirrors this and ends 40 short of the screen's edge.
        left->setAnchorPoint({0.f, 0.5f});
        left->setPosition(40, 420);
        left->setColor({255, 120, 200});
        scene->addChild(left);
        Label* right = Label::createWithBMFont("fonts/title_48.fnt", "right", TextHAlignment::RIGHT);
        right->setAnchorPoint({1.f, 0.5f});
        right->setPosition(size.width - 40, 420);
        right->setColor({120, 255, 160});
        scene->addChild(right);

        auto* play = MenuItemImage::create(buttonPicture("demo_btn.png", {255, 140, 40, 255}),
                                           buttonPicture("demo_btn_down.png", {60, 200, 90, 255}),
                                           [this](Ref*) {
                                               ++presses;
                                               caption->setString("The button was pressed!");
                                           });
        play->setName("play");
        play->setPosition(size.width / 2, 200);
        Label* playText = Label::createWithBMFont("fonts/title_48.fnt", "Play");
        // Counted from the button's lower left corner, this is the middle of its 240 × 100
        // picture.
        playText->setPosition(120, 50);
        play->addChild(playText, 1);
        scene->addChild(Menu::create({play}));

        // Strokes of the draw node: a rainbow arc.
        DrawNode* rainbow = DrawNode::create();
        const Color4F colours[] = {{1, 0.2f, 0.2f, 1}, {1, 0.6f, 0.1f, 1}, {1, 0.9f, 0.1f, 1},
                                   {0.2f, 0.8f, 0.3f, 1}, {0.2f, 0.5f, 1, 1}, {0.6f, 0.3f, 0.9f, 1}};
        for (int band = 0; band < 6; ++band) {
            // The radii go from 150 down to 90 in steps of 12, twice the 6 given to drawSegment(),
            // so that neighbouring bands meet.
            const float r = 150.f - 12.f * float(band);
            for (int k = 0; k < 18; ++k) {
                // Half a circle in 18 pieces of 10 degrees, from right to left. A piece ends at
                // the angle where the next begins, which leaves no gaps.
                const float a0 = std::numbers::pi_v<float> * float(k) / 18.f, a1 = std::numbers::pi_v<float> * float(k + 1) / 18.f;
                rainbow->drawSegment({850 + r * std::cos(a0), 250 + r * std::sin(a0)},
                                     {850 + r * std::cos(a1), 250 + r * std::sin(a1)}, 6.f, colours[band]);
            }
        }
        rainbow->drawDot({850, 250}, 20.f, {1, 1, 1, 0.8f});
        scene->addChild(rainbow);

        // A drawing surface in the lower left that finger strokes draw into.
        surface = RenderTexture::create(300, 200);
        surface->setPosition(170, 160);
        surface->clear(1, 1, 1, 0.85f);
        brush = DrawNode::create();
        surface->addChild(brush);
        scene->addChild(surface);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](Touch* t, Event*) {
            // Touches arrive in scene coordinates but strokes are drawn in the surface's own, so
            // points are converted first. This one is where the first piece of the stroke starts.
            last = surface->convertToNodeSpace(t->getLocation());
            // The box is in the parent's coordinates, so it is compared with the unconverted
            // location. False leaves the touch to others.
            return surface->getBoundingBox().containsPoint(t->getLocation());
        };
        listener->onTouchMoved = [this](Touch* t, Event*) {
            const Vec2 p = surface->convertToNodeSpace(t->getLocation());
            // The brush holds just the newest piece. Earlier ones are already in the surface's
            // picture and need no drawing again.
            brush->clear();
            surface->begin();
            brush->drawSegment(last, p, 10.f, {0.9f, 0.1f, 0.5f, 1});
            // Has to stand between begin() and end(), which send the drawing into the surface
            // instead of the screen.
            surface->visitNode(brush);
            surface->end();
            // The next piece starts where this one ended, so the stroke has no breaks.
            last = p;
        };
        scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, surface);

        // Comes last, when the tree and its listener are complete.
        SceneManager::getInstance().runWithScene(scene);
    }

    std::unique_ptr<HeadlessHost> host;
    // The nodes below belong to the scene, so these plain pointers are good only until TearDown()
    // resets the scene manager.
    Label* title = nullptr;
    Label* caption = nullptr;
    RenderTexture* surface = nullptr;
    DrawNode* brush = nullptr;
    Vec2 last;
    int presses = 0;
};

TEST_F(RenderDemo, ScriptedRunScreenshotsTheScreen) {
    // Zero means that the script ran to its end. Otherwise the host's last error is printed and
    // the pictures are not looked at.
    ASSERT_EQ(host->runScript(std::string(TREL_SOURCE_DIR) +
                              "/tests/unit/engine/render/fixtures/demo.script"),
              0)
        << host->getLastError();
    EXPECT_EQ(presses, 2);  // the tap, and the press held for the screenshot
    EXPECT_EQ(caption->getString(), "The button was pressed!");

    Image pressed, shot;
    ASSERT_TRUE(pressed.initWithImageFile(std::filesystem::absolute("render-demo-pressed.png")));
    ASSERT_TRUE(shot.initWithImageFile(std::filesystem::absolute("render-demo.png")));
    ASSERT_EQ(shot.getWidth(), 1024);
    ASSERT_EQ(shot.getHeight(), 768);
    // Rows of the picture go top down: design y becomes 767 − y.
    auto at = [](const Image& i, int x, int y) { return i.getPixel(x, 767 - y); };
    // This point is 38 pixels in from the button's left edge on its middle row: inside the rim,
    // and well left of the centred text.
    EXPECT_TRUE(near(at(pressed, 430, 200), {60, 200, 90, 255}, 6)) << "pressed picture while held";
    EXPECT_TRUE(near(at(shot, 430, 200), {255, 140, 40, 255}, 6)) << "normal picture after";
    // The top of the outer arc, 150 above its centre. The colour (1, 0.2, 0.2) becomes (255, 51,
    // 51).
    EXPECT_TRUE(near(at(shot, 850, 250 + 150), {255, 51, 51, 255}, 6)) << "outer rainbow band";
    // The brush colour (0.9, 0.1, 0.5) in bytes, rounded up from 229.5, 25.5 and 127.5.
    EXPECT_TRUE(near(at(shot, 250, 140), {230, 26, 128, 255}, 6)) << "the stroke in the surface";
    // The title is yellow-ish somewhere on its middle row.
    bool yellow = false;
    // Searches a stretch of the row because the exact place of the letters depends on the font.
    // The sky can't match by mistake, as its blue is never below 235.
    for (int x = 400; x < 624 && !yellow; ++x) {
        const Color4B c = at(shot, x, 650);
        yellow = c.r > 230 && c.g > 190 && c.b < 90;
    }
    EXPECT_TRUE(yellow);
}

}  // namespace
