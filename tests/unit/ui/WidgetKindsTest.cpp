// The kinds with their own attributes: label text, alignment and colour; menu items with
// their pictures and callbacks, pressed through the engine's touch input.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/host/HeadlessHost.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

class LabelWidgetTest : public uitest::LayoutTest {
protected:
    // Splices `attributes` into a label that already has its id and font, then looks the node up
    // by that id. Use the result before the next call: buildUi replaces the builder the test
    // holds, and the label belongs to that builder's tree.
    engine::Label* label(const std::string& attributes) {
        UiBuilder* ui = buildUi(R"(<label id="l" font="fonts/blocks.fnt" )" + attributes + "/>");
        auto* result = dynamic_cast<engine::Label*>(ui->getNodeById("l"));
        EXPECT_NE(result, nullptr);
        return result;
    }
};

// With "L" the anchor's x is 0, so the x attribute gives the left edge and the text grows to the
// right of it, whatever its width.
TEST_F(LabelWidgetTest, LeftAlignmentHangsTheLabelFromItsLeftEdge) {
    engine::Label* l = label(R"(hAlign="L" x="10" text="HELLO")");
    EXPECT_EQ(l->getAnchorPoint(), engine::Vec2(0.f, 0.5f));
    EXPECT_EQ(l->getTextAlignment(), engine::TextHAlignment::LEFT);
    // A label of zero width has its left edge and its centre at the same x, so the edge check
    // below would prove nothing without this.
    EXPECT_GT(l->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(l->getBoundingBox().getMinX(), 10.f);
}

TEST_F(LabelWidgetTest, CentreAlignmentKeepsTheCentreAtX) {
    engine::Label* l = label(R"(hAlign="C" x="10" text="HELLO")");
    EXPECT_EQ(l->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(l->getTextAlignment(), engine::TextHAlignment::CENTER);
    EXPECT_FLOAT_EQ(l->getBoundingBox().getMidX(), 10.f);
}

// Unlike "L", "R" leaves the anchor at the centre: it changes how lines are aligned inside the
// label, not where the label hangs.
TEST_F(LabelWidgetTest, RightAlignmentAlignsTheText) {
    engine::Label* l = label(R"(hAlign="R" text="HI")");
    EXPECT_EQ(l->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(l->getTextAlignment(), engine::TextHAlignment::RIGHT);
}

TEST_F(LabelWidgetTest, DefaultsAreCentredEmptyWhiteAndUnwrapped) {
    engine::Label* l = label("");
    EXPECT_EQ(l->getString(), "");
    EXPECT_EQ(l->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    // The text alignment is LEFT here as with hAlign="L", yet the anchor stays centred. Leaving
    // the attribute out is therefore not the same as writing "L".
    EXPECT_EQ(l->getTextAlignment(), engine::TextHAlignment::LEFT);
    EXPECT_EQ(l->getColor(), engine::Color3B::WHITE);
    EXPECT_FLOAT_EQ(l->getMaxLineWidth(), 0.f);
    EXPECT_EQ(l->getBMFontFilePath(), "fonts/blocks.fnt");
}

TEST_F(LabelWidgetTest, WidthSetsTheLineWidth) {
    engine::Label* l = label(R"(width="200" text="A LONG LINE OF WORDS")");
    EXPECT_FLOAT_EQ(l->getMaxLineWidth(), 200.f);
    // The content takes the full line width, not the width of its longest line; the line count
    // below shows that the text did wrap.
    EXPECT_FLOAT_EQ(l->getContentSize().width, 200.f);
    EXPECT_GT(l->getStringNumLines(), 1);
}

// The anchor shift needs the size of the laid-out text. "LL" puts the lower left corner on the
// origin, so the centre lands at half the size: a text of 60 × 20 would sit at (30, 10).
TEST_F(LabelWidgetTest, AnchorSeesTheTextSize) {
    engine::Label* l = label(R"(anchor="LL" text="AB")");
    const engine::Size size = l->getContentSize();
    // With an empty size both positions would be 0 and the checks would pass without any shift, so
    // the test stops here.
    ASSERT_GT(size.width, 0.f);
    EXPECT_FLOAT_EQ(l->getPositionX(), size.width / 2);
    EXPECT_FLOAT_EQ(l->getPositionY(), size.height / 2);
}

struct ColorCase {
    const char* text;
    engine::Color3B color;
};

// A channel keeps the low eight bits of its integer: 300 − 256 = 44, 257 gives 1 and −1 gives 255.
// In the last case 4294967340 is 2^32 + 44, so plain wrapping would give 44; saturating to 2^31 −
// 1 first gives 255, and −2^31 gives 0.
TEST_F(LabelWidgetTest, ColourChannelsAreIntegersModulo256) {
    const ColorCase cases[] = {
        {"255,128,0", {255, 128, 0}},  // orange
        {"300,0,0", {44, 0, 0}},
        {"256,512,257", {0, 0, 1}},
        {"-1,0,0", {255, 0, 0}},
        {" 10, 20 ,30", {10, 20, 30}},
        {"12abc,7x,3.9", {12, 7, 3}},
        {"7", {7, 7, 7}},         // no comma: one number for every channel
        {"10,20", {10, 20, 10}},  // no second comma: blue reads from the start
        {"red,green,blue", {0, 0, 0}},
        // Read as 32-bit integers first: beyond the range they saturate (2^31 − 1 and −2^31).
        {"4294967340,-4294967340,99999999999", {255, 0, 255}},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case builds a new layout, so no colour carries over from the case before.
        EXPECT_EQ(label(std::string("color=\"") + c.text + "\"")->getColor(), c.color);
    }
}

// `element` is a whole label element, since some cases must leave out the font that the fixture's
// label() always adds.
struct LabelErrorCase {
    const char* element;
    const char* message;
};

// The cases fix this order: length of hAlign, its letter, presence of the font, width, then the
// placement attributes. The last case has a bad sizeX as well as a bad scaleY and reports scaleY,
// because a label doesn't read sizeX.
TEST_F(LabelWidgetTest, ErrorsInTheOrderOfTheSteps) {
    const LabelErrorCase cases[] = {
        {R"(<label hAlign="LC" font="fonts/blocks.fnt"/>)", "'hAlign' isn't a string of length 1"},
        {R"(<label hAlign="" font="fonts/blocks.fnt"/>)", "'hAlign' isn't a string of length 1"},
        {R"(<label hAlign="X" font="fonts/blocks.fnt"/>)", "'hAlign' isn't 'L|C|R'"},
        {R"(<label hAlign="c" font="fonts/blocks.fnt"/>)", "'hAlign' isn't 'L|C|R'"},
        {R"(<label hAlign="Q" width="wide"/>)", "'hAlign' isn't 'L|C|R'"},
        {R"(<label width="wide"/>)", "'font' not defined in label node"},
        {R"(<label font="fonts/blocks.fnt" width="wide" x="bad"/>)",
         "Attribute 'width' is not float"},
        {R"(<label font="fonts/blocks.fnt" sizeX="bad" scaleY="bad"/>)",
         "Attribute 'scaleY' is not float"},
    };
    for (const LabelErrorCase& c : cases) {
        SCOPED_TRACE(c.element);
        try {
            buildUi(c.element);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

class MenuItemWidgetTest : public uitest::LayoutTest {
protected:
    // Runs the builder in a scene so that its menus receive touches.
    void runInScene(UiBuilder* ui) {
        // The drawn frame lets the new scene take over before a test queues its first touch.
        auto* scene = engine::Scene::create();
        scene->addChild(ui);
        engine::SceneManager::getInstance().runWithScene(scene);
        engine::SceneManager::getInstance().drawFrame(1.f / 60);
    }
    // Converts relative to the node's anchor point, so (0, 0) is that point itself. Items are
    // anchored at their centre, which makes it the middle of the button.
    static engine::Vec2 worldCentre(engine::Node* node) {
        return node->convertToWorldSpaceAR(engine::Vec2(0, 0));
    }
    // Press and release are queued in separate frames, so the menu handles the press before the
    // release arrives. `up` may differ from `down` to lift the finger elsewhere.
    static void touch(int id, const engine::Vec2& down, const engine::Vec2& up) {
        auto& scenes = engine::SceneManager::getInstance();
        scenes.queueTouchDownAt(id, down);
        scenes.drawFrame(1.f / 60);
        scenes.queueTouchUpAt(id, up);
        scenes.drawFrame(1.f / 60);
    }
    // The pictures currently shown by an item.
    static std::vector<engine::Texture2D*> shownTextures(engine::MenuItemImage* item) {
        // An item keeps its pictures as child sprites and switches their visibility, so the
        // visible ones are what the player sees.
        std::vector<engine::Texture2D*> shown;
        for (engine::Node* child : item->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (sprite != nullptr && sprite->isVisible()) shown.push_back(sprite->getTexture());
        }
        return shown;
    }
};

// "play" has a pressed picture but no disabled one, and "stop" the reverse, so the tests can
// compare both. All three items share one callback name, which leaves the id as the only way to
// tell them apart. Their 96 × 96 boxes don't overlap, so a touch at one centre can't hit another
// item.
const char* const kTwoButtons = R"(<ui><menu id="menu">
    <item id="play" normal="pics/play_normal.png" pressed="pics/play_pressed.png"
          callback="onButton" x="-200"/>
    <item id="stop" normal="pics/play_normal.png" disabled="pics/play_disabled.png"
          callback="onButton" x="200" y="100"/>
    <item id="hidden" normal="pics/play_normal.png" callback="onButton" y="-200"
          visible="0"/>
</menu></ui>)";

TEST_F(MenuItemWidgetTest, PressedItemReachesItsCallbackWithItsId) {
    UiBuilder* ui = build(kTwoButtons);
    runInScene(ui);
    std::vector<std::string> pressed;
    engine::Node* play = ui->getNodeById("play");
    engine::Node* stop = ui->getNodeById("stop");

    touch(0, worldCentre(play), worldCentre(play));  // before any callback: ignored
    ui->addCallback("onButton", [&](const std::string& id) { pressed.push_back(id); });
    touch(0, worldCentre(play), worldCentre(play));
    // The buttons reach 48 from their centre, so a press 30 off on both axes is still inside. It
    // also uses another touch id.
    touch(1, worldCentre(stop) + engine::Vec2(30, -30), worldCentre(stop));
    touch(0, worldCentre(play), worldCentre(stop));  // lifted elsewhere: not activated
    touch(0, worldCentre(ui->getNodeById("hidden")), worldCentre(ui->getNodeById("hidden")));
    // Five touches give two entries: the early one, the one lifted elsewhere and the one on the
    // hidden item leave no trace.
    EXPECT_EQ(pressed, (std::vector<std::string>{"play", "stop"}));
}

TEST_F(MenuItemWidgetTest, ScriptTapByIdPressesTheItem) {
    // Headless scripts find layout nodes by their engine name, which is the layout id.
    std::unique_ptr<engine::HeadlessHost> host = engine::HeadlessHost::create({1280, 720});
    ASSERT_NE(host, nullptr);
    UiBuilder* ui = build(kTwoButtons);
    runInScene(ui);
    std::vector<std::string> pressed;
    ui->addCallback("onButton", [&](const std::string& id) { pressed.push_back(id); });
    // The script taps in the opposite order to the layout, so the list below shows that each name
    // found its own item.
    EXPECT_EQ(host->runScriptText("tap @stop\ntap @play\n", "taps"), 0);
    EXPECT_EQ(pressed, (std::vector<std::string>{"stop", "play"}));
}

TEST_F(MenuItemWidgetTest, ItemIsAPictureButtonPlacedByItsCentre) {
    UiBuilder* ui = build(kTwoButtons);
    auto* play = dynamic_cast<engine::MenuItemImage*>(ui->getNodeById("play"));
    ASSERT_NE(play, nullptr);
    EXPECT_NE(dynamic_cast<engine::Menu*>(play->getParent()), nullptr);
    EXPECT_EQ(play->getContentSize(), engine::Size(96, 96));
    // A 96 × 96 picture centred on x = -200, y = 0 starts at -200 - 48 = -248 and 0 - 48 = -48.
    EXPECT_EQ(play->getBoundingBox(), engine::Rect(-248, -48, 96, 96));
    EXPECT_EQ(play->getName(), "play");
}

TEST_F(MenuItemWidgetTest, ItemWithoutPressedShowsItsNormalPictureWhilePressed) {
    UiBuilder* ui = build(kTwoButtons);
    auto* stop = dynamic_cast<engine::MenuItemImage*>(ui->getNodeById("stop"));
    auto* play = dynamic_cast<engine::MenuItemImage*>(ui->getNodeById("play"));
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(play, nullptr);
    engine::Texture2D* normal = stop->getNormalImage()->getTexture();
    // Puts the item into its pressed state directly, so neither a scene nor a touch is needed.
    stop->selected();
    EXPECT_EQ(shownTextures(stop), std::vector<engine::Texture2D*>{normal});
    // With a pressed picture, that one shows instead.
    play->selected();
    const auto shown = shownTextures(play);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0], play->getNormalImage()->getTexture());
}

TEST_F(MenuItemWidgetTest, DisabledPictureOnlyWhenNamed) {
    UiBuilder* ui = build(kTwoButtons);
    auto* play = dynamic_cast<engine::MenuItemImage*>(ui->getNodeById("play"));
    auto* stop = dynamic_cast<engine::MenuItemImage*>(ui->getNodeById("stop"));
    EXPECT_EQ(play->getDisabledImage(), nullptr);
    ASSERT_NE(stop->getDisabledImage(), nullptr);
    EXPECT_NE(stop->getDisabledImage()->getTexture(), stop->getNormalImage()->getTexture());
}

// The cases fix the order normal, callback, id, then placement. The last one has a bad sizeX and a
// bad y and reports y, because an item doesn't read its size attributes.
TEST_F(MenuItemWidgetTest, RequiredAttributesInOrder) {
    struct Case {
        const char* element;
        const char* message;
    };
    const Case cases[] = {
        {R"(<item/>)", "'normal' not defined in menuItem node"},
        {R"(<item callback="c" x="bad"/>)", "'normal' not defined in menuItem node"},
        {R"(<item normal="pics/play_normal.png"/>)", "'callback' not defined in menuItem node"},
        {R"(<item normal="pics/play_normal.png" callback="c"/>)",
         "'id' not defined in menuItem node"},
        {R"(<item normal="pics/play_normal.png" callback="c" id="i" sizeX="no" y="no"/>)",
         "Attribute 'y' is not float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        try {
            // The items are wrapped in a menu, their parent in a layout.
            buildUi(std::string("<menu>") + c.element + "</menu>");
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
