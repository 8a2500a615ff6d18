/*
 * Plays taps and keyboard moves against a small menu and checks both the callbacks that fire and
 * the pixels that are drawn, on each renderer backend. The two fixtures build a scene on top of
 * the shared one, draw a first frame and leave the menu in a field. Touches are queued and then
 * delivered by drawing a frame, so picture, selection and callback count can be read right after
 * each step. The focus tests call the focus singleton directly, and its state outlives a test
 * unless it is reset.
 */
#include "engine/render/Menu.h"

#include "RenderFixture.h"
#include "engine/render/MenuFocus.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/Sprite.h"

using namespace engine;
using namespace trel_test;

namespace {

// One button of 40 × 30 centred at (80, 60), so it covers x 60 to 100 and y 45 to 75. Its three
// states are solid red, green and blue, which lets a single pixel at its centre tell the state.
class MenuPress : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the code
        // would go on with a null scene.
        if (IsSkipped()) return;
        normal = solidPicture("btn_normal.png", 40, 30, RED);
        pressed = solidPicture("btn_pressed.png", 40, 30, GREEN);
        disabled = solidPicture("btn_disabled.png", 40, 30, BLUE);
        item = MenuItemImage::create(normal, pressed, disabled, [this](Ref* sender) {
            ++activations;
            lastSender = sender;
        });
        ASSERT_NE(item, nullptr);
        item->setPosition(80, 60);
        menu = Menu::create({item});
        scene->addChild(menu);
        frame();
    }

    // Each helper draws a frame after queueing, because the touch has to be processed before a
    // test looks at the result. All use finger 0, so down, move and up form one gesture.
    void down(float x, float y) { SceneManager::getInstance().queueTouchDownAt(0, {x, y}); frame(); }
    void move(float x, float y) { SceneManager::getInstance().queueTouchMoveAt(0, {x, y}); frame(); }
    void up(float x, float y) { SceneManager::getInstance().queueTouchUpAt(0, {x, y}); frame(); }

    std::string normal, pressed, disabled;
    MenuItemImage* item = nullptr;
    Menu* menu = nullptr;
    int activations = 0;
    Ref* lastSender = nullptr;
};

TEST_P(MenuPress, PressedPictureShowsWhileTheFingerIsOnTheButton) {
    EXPECT_TRUE(near(pixel(80, 60), RED));
    down(85, 62);
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(near(pixel(80, 60), GREEN));
    move(10, 10);  // off the button: normal picture again
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(near(pixel(80, 60), RED));
    move(70, 55);  // back on it
    EXPECT_TRUE(near(pixel(80, 60), GREEN));
    EXPECT_EQ(activations, 0);
    up(70, 55);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(lastSender, item);
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(near(pixel(80, 60), RED));
}

TEST_P(MenuPress, ActivatesOnlyOnATouchThatBeganAndEndedOnTheButton) {
    struct Case {
        Vec2 from, to;
        int activations;
    };
    const Case cases[] = {
        {{80, 60}, {80, 60}, 1},   // on, on
        {{80, 60}, {140, 100}, 0}, // lifted elsewhere
        {{10, 10}, {80, 60}, 0},   // began elsewhere
        {{61, 46}, {99, 74}, 1},   // corners of the 40 × 30 button centred at (80, 60)
        {{59, 60}, {80, 60}, 0},   // just left of it
    };
    for (const Case& c : cases) {
        activations = 0;
        down(c.from.x, c.from.y);
        move(c.to.x, c.to.y);
        // By now the finger is over the button, yet the picture must stay red because the touch
        // started at (10, 10).
        if (c.from.x == 10) {
            EXPECT_TRUE(near(pixel(80, 60), RED)) << "began elsewhere: not pressed";
        }
        up(c.to.x, c.to.y);
        EXPECT_EQ(activations, c.activations) << c.from.x << "," << c.from.y << " → " << c.to.x
                                              << "," << c.to.y;
    }
}

TEST_P(MenuPress, DisabledButtonShowsItsPictureAndDoesNothing) {
    item->setEnabled(false);
    frame();
    EXPECT_TRUE(near(pixel(80, 60), BLUE));
    down(80, 60);
    EXPECT_TRUE(near(pixel(80, 60), BLUE));
    up(80, 60);
    EXPECT_EQ(activations, 0);
    item->setEnabled(true);
    frame();
    EXPECT_TRUE(near(pixel(80, 60), RED));
}

TEST_P(MenuPress, ButtonWithoutPressedPictureKeepsItsNormalPictureWhilePressed) {
    // Covers x 10 to 50, clear of the first button, so the shared counter can only rise through
    // this one.
    auto* plain = MenuItemImage::create(normal, "", [this](Ref*) { ++activations; });
    plain->setPosition(30, 30);
    menu->addChild(plain);
    down(30, 30);
    EXPECT_TRUE(plain->isSelected());
    EXPECT_TRUE(near(pixel(30, 30), RED));
    up(30, 30);
    EXPECT_EQ(activations, 1);
}

TEST_P(MenuPress, HiddenMenuOrHiddenButtonTakesNoTouches) {
    // The list type is spelled out because the three pointers have different types and a bare
    // braced list would not deduce one.
    for (Node* hidden : std::initializer_list<Node*>{menu, item, scene}) {
        hidden->setVisible(false);
        down(80, 60);
        up(80, 60);
        hidden->setVisible(true);
        EXPECT_EQ(activations, 0);
    }
    // The same tap with everything visible again shows that the zero counts came from the hiding.
    down(80, 60);
    up(80, 60);
    EXPECT_EQ(activations, 1);
}

TEST_P(MenuPress, TopMostOfOverlappingButtonsTakesTheTouch) {
    int topPresses = 0;
    auto* top = MenuItemImage::create(pressed, "", [&](Ref*) { ++topPresses; });
    top->setPosition(90, 60);
    menu->addChild(top);
    // The buttons share x 70 to 100, so this point lies on both; the one added later must win.
    down(85, 60);
    up(85, 60);
    EXPECT_EQ(topPresses, 1);
    EXPECT_EQ(activations, 0);
}

TEST_P(MenuPress, MenuPlacesItemsFromItsLowerLeftCorner) {
    EXPECT_EQ(menu->getAnchorPoint(), Vec2(0, 0));
    menu->setPosition(20, 10);
    frame();
    // The shift by (20, 10) carries the button's centre from (80, 60) to here. The unmoved
    // button's pixels end at x 99, so red proves the move.
    EXPECT_TRUE(near(pixel(100, 70), RED));
    down(100, 70);
    up(100, 70);
    EXPECT_EQ(activations, 1);
}

TEST_P(MenuPress, ButtonRemovedWhileBeingPressedIsForgotten) {
    down(80, 60);
    menu->removeChild(item);
    // Removal may destroy the button, so the test drops its pointer too. The move and lift that
    // follow must not reach it.
    item = nullptr;
    move(81, 61);
    up(81, 61);
    EXPECT_EQ(activations, 0);
}

// TEST_P bodies run only once their suite is instantiated, here for both backends.
TREL_RENDER_BACKENDS(MenuPress);

// The keyboard's focus: Tab and the arrows go over the pressable buttons in reading order,
// Return presses the focused one as a tap would, and its ring shows where it is.
class MenuKeyboardFocus : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        const std::string picture = solidPicture("focus_btn.png", 30, 20, RED);
        // Two on the top row (given right first), one below, one hidden, one disabled.
        const Vec2 places[] = {{120, 95}, {30, 95}, {70, 30}, {120, 30}, {30, 30}};
        const char* names[] = {"top right", "top left", "bottom", "hidden", "disabled"};
        std::vector<MenuItem*> items;
        for (int i = 0; i < 5; ++i) {
            // The capture copies the pointer to a string literal, which stays valid after the
            // local array is gone.
            auto* item = MenuItemImage::create(
                picture, "", [this, name = names[i]](Ref*) { pressed.push_back(name); });
            item->setPosition(places[i]);
            item->setName(names[i]);
            items.push_back(item);
        }
        items[3]->setVisible(false);
        items[4]->setEnabled(false);
        menu = Menu::createWithArray(items);
        scene->addChild(menu);
        frame();
    }
    void TearDown() override {
        // Clears the shared focus while the scene still stands, so the next test starts with
        // nothing focused.
        MenuFocus::getInstance().reset();
        RenderFixture::TearDown();
    }
    std::string focused() {
        MenuItem* item = MenuFocus::getInstance().getFocused();
        return item ? item->getName() : "";
    }

    Menu* menu = nullptr;
    std::vector<std::string> pressed;
};

TEST_P(MenuKeyboardFocus, MovesInReadingOrderOverPressableButtonsAndWraps) {
    MenuFocus& focus = MenuFocus::getInstance();
    EXPECT_EQ(focused(), "");
    std::vector<std::string> seen;
    // Three buttons can be pressed, so the fourth step wraps to the first. The step back
    // afterwards wraps the other way, from the first to the last.
    for (int i = 0; i < 4; ++i) {
        focus.move(1);
        seen.push_back(focused());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"top left", "top right", "bottom", "top left"}));
    focus.move(-1);
    EXPECT_EQ(focused(), "bottom");
}

TEST_P(MenuKeyboardFocus, ReturnPressesTheFocusedButtonAndTheRingShowsIt) {
    MenuFocus& focus = MenuFocus::getInstance();
    EXPECT_FALSE(focus.press());
    focus.move(1);
    frame();
    // The ring lies just outside the button (30 × 20 around (30, 95)), on the white backdrop.
    EXPECT_FALSE(near(pixel(30 - 15 - 6, 95), pixel(5, 5)));
    // The callback runs inside the call, so no frame is needed before checking the result.
    EXPECT_TRUE(focus.press());
    EXPECT_EQ(pressed, std::vector<std::string>{"top left"});
}

TEST_P(MenuKeyboardFocus, ABrokenOrLeftFocusStartsAgain) {
    MenuFocus& focus = MenuFocus::getInstance();
    focus.move(1);
    menu->setEnabled(false);
    EXPECT_EQ(focused(), "");  // nothing there can be pressed now
    menu->setEnabled(true);
    // Lands on the first button, not on "top right", so the focus held before the menu was
    // disabled is not resumed.
    focus.move(1);
    EXPECT_EQ(focused(), "top left");
    SceneManager::getInstance().replaceScene(Scene::create());
    frame();
    EXPECT_EQ(focused(), "");
}

TREL_RENDER_BACKENDS(MenuKeyboardFocus);

}  // namespace
