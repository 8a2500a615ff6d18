// Placement of layout widgets: size, scale, position, anchors and visibility, per kind, and
// the messages (and their order) of bad placement attributes.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <optional>
#include <stdexcept>

#include "Classes/ui/xmlui/Group.h"
#include "UiTestSupport.h"
#include "engine/render/Sprite.h"

namespace {

using uitest::kVisibleHeight;
using uitest::kVisibleWidth;

// One layout and the state expected of its node. Position is the node's centre relative to the
// parent's centre. For CornerOfScreen, x is 1366 / 2 - 20 - 20 = 643: half the screen, the x
// attribute, then half the picture's width; y is 768 / 2 - 20 - 10 = 354.
struct PlacementCase {
    // Also becomes part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    const char* body;  // inside <ui>…</ui>; the checked node has id "it"
    engine::Vec2 position;
    // Left empty, the size isn't checked. When given, it is the content size before the node's own
    // scale: the picture with scaleX="2" still expects 40 × 20, though its anchor shift is 40 × 2
    // / 2 = 40. A parent's scale does count, so a group inside 200 × 100 scaled by 2 and 3 expects
    // 400 × 300.
    std::optional<engine::Size> size = std::nullopt;
    engine::Vec2 scale = {1.f, 1.f};
    bool visible = true;
};

// box40x20.png is 40 × 20 pixels; the root is 1366 × 768.
const PlacementCase kPlacements[] = {
    {"GroupWithoutAttributesFillsScreenAtCentre",
     R"(<group id="it"/>)",
     {0, 0},
     engine::Size(kVisibleWidth, kVisibleHeight)},
    {"GroupSizeXAloneKeepsParentHeight",
     R"(<group id="it" sizeX="300"/>)",
     {0, 0},
     engine::Size(300, kVisibleHeight)},
    {"GroupInheritsParentBoxAsScaled",
     R"(<group sizeX="200" sizeY="100" scaleX="2" scaleY="3"><group id="it"/></group>)",
     {0, 0},
     engine::Size(400, 300)},
    {"GroupScaleAndPosition",
     R"(<group id="it" x="12.5" y="-7" scaleX="0.5" scaleY="2"/>)",
     {12.5f, -7},
     std::nullopt,
     {0.5f, 2}},
    {"ParentAnchorLowerLeftMovesByHalfParent",
     R"(<group sizeX="200" sizeY="100"><group id="it" x="5" y="7" parentAnchor="LL"/></group>)",
     {5 - 100, 7 - 50}},
    {"ParentAnchorUpperRightMovesByHalfParent",
     R"(<group sizeX="200" sizeY="100"><group id="it" parentAnchor="UR" sizeX="0" sizeY="0"/></group>)",
     {100, 50}},
    {"ParentAnchorUsesScaledParentBox",
     R"(<group sizeX="200" sizeY="100" scaleX="2"><group id="it" parentAnchor="UR" sizeX="0" sizeY="0"/></group>)",
     {200, 50}},
    {"ImageAnchorLowerRight",
     R"(<image id="it" file="pics/box40x20.png" anchor="LR"/>)",
     {-20, 10},
     engine::Size(40, 20)},
    {"ImageAnchorLowerRightSeesScale",
     R"(<image id="it" file="pics/box40x20.png" anchor="LR" scaleX="2"/>)",
     {-40, 10},
     engine::Size(40, 20),
     {2, 1}},
    {"ImageAnchorUpperLeft", R"(<image id="it" file="pics/box40x20.png" anchor="UL"/>)", {20, -10}},
    {"CornerOfScreen",
     R"(<image id="it" file="pics/box40x20.png" parentAnchor="UR" anchor="UR" x="-20" y="-20"/>)",
     {kVisibleWidth / 2 - 20 - 20, kVisibleHeight / 2 - 20 - 10}},
    {"CentreLettersChangeNothing",
     R"(<image id="it" file="pics/box40x20.png" parentAnchor="CC" anchor="MM" x="3" y="4"/>)",
     {3, 4}},
    {"AnchorLettersAreCaseSensitive",
     R"(<image id="it" file="pics/box40x20.png" parentAnchor="ul" anchor="lr" x="3" y="4"/>)",
     {3, 4}},
    {"OneAxisOnly",
     R"(<image id="it" file="pics/box40x20.png" parentAnchor="CR" anchor="UC"/>)",
     {kVisibleWidth / 2, -10}},
    {"ImageIgnoresSizeAttributes",
     R"(<image id="it" file="pics/box40x20.png" sizeX="5" sizeY="oops"/>)",
     {0, 0},
     engine::Size(40, 20)},
    {"MenuIgnoresScale",
     R"(<menu id="it" scaleX="2" scaleY="bad" x="4"/>)",
     {4, 0},
     engine::Size(kVisibleWidth, kVisibleHeight)},
    {"MenuAnchorsByItsOwnSize",
     R"(<menu id="it" sizeX="100" sizeY="50" parentAnchor="LL" anchor="LL"/>)",
     {-kVisibleWidth / 2 + 50, -kVisibleHeight / 2 + 25},
     engine::Size(100, 50)},
    {"VisibleFalseHides",
     R"(<group id="it" visible="false"/>)",
     {0, 0},
     std::nullopt,
     {1, 1},
     false},
    {"VisibleZeroHides", R"(<group id="it" visible="0"/>)", {0, 0}, std::nullopt, {1, 1}, false},
    {"VisibleOneShows", R"(<group id="it" visible="1"/>)", {0, 0}},
    {"VisibleTrueShows", R"(<group id="it" visible="True"/>)", {0, 0}},
    {"ItemVisibleFalseIsBuiltAndHidden",
     R"(<menu><item id="it" normal="pics/play_normal.png" callback="c" visible="false"/></menu>)",
     {0, 0},
     engine::Size(96, 96),
     {1, 1},
     false},
};

// GoogleTest finds this overload through the argument's type and prints the case by name; without
// it a failure would show the struct's raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

// LayoutTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PlacementTest : public uitest::LayoutTest,
                      public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, PlacesNode) {
    const PlacementCase& c = GetParam();
    UiBuilder* ui = buildUi(c.body);
    engine::Node* node = ui->getNodeById("it");
    // Stops here if the id wasn't found, since the checks below dereference the node.
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->getPositionX(), c.position.x);
    EXPECT_FLOAT_EQ(node->getPositionY(), c.position.y);
    if (c.size) {
        EXPECT_FLOAT_EQ(node->getContentSize().width, c.size->width);
        EXPECT_FLOAT_EQ(node->getContentSize().height, c.size->height);
    }
    EXPECT_FLOAT_EQ(node->getScaleX(), c.scale.x);
    EXPECT_FLOAT_EQ(node->getScaleY(), c.scale.y);
    EXPECT_EQ(node->isVisible(), c.visible);
}

// caseName replaces the default index, so a case runs as
// Widgets/PlacementTest.PlacesNode/OneAxisOnly and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Widgets, PlacementTest, ::testing::ValuesIn(kPlacements),
                         uitest::caseName<PlacementCase>);

// A layout that must fail, with the exact text of its error. Together the cases fix the order in
// which a group's attributes are read: sizeX, sizeY, scaleX, scaleY, x, y, parentAnchor, anchor,
// visible. Moving one of these steps changes which message appears when several are bad.
struct ErrorCase {
    const char* name;
    const char* body;  // inside <ui>…</ui>
    const char* message;
};

// Each case carries several faults: the message names the one tested first.
const ErrorCase kErrors[] = {
    {"SizeXNotFloat", R"(<group sizeX="wide"/>)", "Attribute 'sizeX' is not float"},
    {"SizeXBeforeSizeY", R"(<group sizeX="a" sizeY="b"/>)", "Attribute 'sizeX' is not float"},
    {"SizeYBeforeScaleX", R"(<group sizeY="b" scaleX="c"/>)", "Attribute 'sizeY' is not float"},
    {"ScaleXBeforeScaleY", R"(<group scaleX="c" scaleY="d"/>)", "Attribute 'scaleX' is not float"},
    {"ScaleYBeforeX", R"(<group scaleY="d" x="e"/>)", "Attribute 'scaleY' is not float"},
    {"XBeforeY", R"(<group x="e" y="f"/>)", "Attribute 'x' is not float"},
    {"YBeforeParentAnchor", R"(<group y="f" parentAnchor="L"/>)", "Attribute 'y' is not float"},
    {"EmptyNumberIsNotFloat", R"(<group x=""/>)", "Attribute 'x' is not float"},
    {"ParentAnchorBeforeAnchor", R"(<group parentAnchor="LLL" anchor="L"/>)",
     "'parentAnchor' isn't a string of length 2"},
    {"AnchorOneLetter", R"(<group anchor="L" visible="maybe"/>)",
     "'anchor' isn't a string of length 2"},
    {"AnchorEmpty", R"(<group anchor=""/>)", "'anchor' isn't a string of length 2"},
    {"VisibleNotBool", R"(<group visible="maybe"/>)", "Attribute 'visible' is not bool"},
    {"ImageWithoutFile", R"(<image x="bad"/>)", "File not defined in image node"},
    {"ImageFileMissingBeforePlacement", R"(<image file="pics/none.png" x="bad"/>)",
     "File pics/none.png does not exist"},
    {"ImageSkipsSizeButNotScale", R"(<image file="pics/box40x20.png" sizeX="a" scaleX="b"/>)",
     "Attribute 'scaleX' is not float"},
    {"ImageFileNotAPicture", R"(<image file="pics/not_a_picture.png"/>)",
     "node is 'nullptr' after createWidget()"},
    {"MenuSkipsScaleButNotPosition", R"(<menu scaleX="a" x="b"/>)", "Attribute 'x' is not float"},
    {"NestedErrorSurfaces", R"(<group><group><group y="deep"/></group></group>)",
     "Attribute 'y' is not float"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementErrorTest : public uitest::LayoutTest,
                           public ::testing::WithParamInterface<ErrorCase> {};

// Compares the whole message, so a change of wording fails too. An exception of a type not derived
// from std::runtime_error isn't caught here, and GoogleTest reports it as a failure.
TEST_P(PlacementErrorTest, RaisesExactMessage) {
    const ErrorCase& c = GetParam();
    try {
        buildUi(c.body);
        // Reached only if the build raised nothing. FAIL records the failure and returns from the
        // test.
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Widgets, PlacementErrorTest, ::testing::ValuesIn(kErrors),
                         uitest::caseName<ErrorCase>);

class RootWidgetTest : public uitest::LayoutTest {};

// The root sits at the middle of the visible area, (683, 384), with its anchor at (0, 0). A child
// at (0, 0) therefore appears at the centre of the screen, which is what the expected positions in
// the placement table rest on.
TEST_F(RootWidgetTest, RootIsScreenSizedWithOriginAtCentre) {
    UiBuilder* ui = build("<ui/>");
    EXPECT_EQ(ui->getChildrenCount(), 0u);
    EXPECT_EQ(ui->getContentSize(), engine::Size(kVisibleWidth, kVisibleHeight));
    EXPECT_EQ(ui->getPosition(), engine::Vec2(kVisibleWidth / 2, kVisibleHeight / 2));
    EXPECT_EQ(ui->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_TRUE(ui->isVisible());
}

// y="bad", the seven-letter parentAnchor and the one-letter anchor would each raise an error on a
// group. That the build succeeds shows the root doesn't even parse them. The element is called
// "root" here, so the builder doesn't insist on "ui" either.
TEST_F(RootWidgetTest, RootIgnoresEveryPlacementButVisible) {
    UiBuilder* ui = build(
        R"(<root x="50" y="bad" sizeX="1" scaleX="3" parentAnchor="TOOLONG" anchor="L" visible="0"/>)");
    EXPECT_EQ(ui->getContentSize(), engine::Size(kVisibleWidth, kVisibleHeight));
    EXPECT_EQ(ui->getPosition(), engine::Vec2(kVisibleWidth / 2, kVisibleHeight / 2));
    EXPECT_FLOAT_EQ(ui->getScaleX(), 1.f);
    EXPECT_FALSE(ui->isVisible());
}

// The one placement attribute the root does read is checked as strictly as on other widgets.
TEST_F(RootWidgetTest, RootVisibleNotBoolRaises) {
    try {
        build(R"(<ui visible="perhaps"/>)");
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attribute 'visible' is not bool");
    }
}

TEST_F(RootWidgetTest, WidgetWithoutParentSkipsOnlyTheParentAnchor) {
    // A kind's creator called directly, outside a tree: there is no parent box to use.
    UiBuilder* ui = build("<ui/>");
    // The document owns the element handed to create below, so it has to outlive that call.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<group sizeX="100" sizeY="40" parentAnchor="ODD" anchor="UR"
                                       x="5"/>)"),
              tinyxml2::XML_SUCCESS);
    // The node has no parent to keep it alive, so the test holds its own reference.
    engine::RefPtr<engine::Node> node =
        xmlUI::Group::create(document.FirstChildElement(), nullptr, *ui);
    EXPECT_EQ(node->getContentSize(), engine::Size(100, 40));
    // parentAnchor="ODD" has three letters and would raise an error if it were read; with a null
    // parent it is skipped. The node's own anchor still applies: "UR" moves it by half its size,
    // so x is 5 - 100 / 2 = -45 and y is 0 - 40 / 2 = -20.
    EXPECT_EQ(node->getPosition(), engine::Vec2(5 - 50, -20));
    EXPECT_EQ(node->getParent(), nullptr);
}

TEST_F(RootWidgetTest, ImageIsSpriteAtNaturalSizePlacedByCentre) {
    UiBuilder* ui = buildUi(R"(<image id="pic" file="pics/box40x20.png"/>)");
    auto* sprite = dynamic_cast<engine::Sprite*>(ui->getNodeById("pic"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    // With the centre on the origin, the 40 × 20 picture starts at half its size to the left and
    // below: (-20, -10).
    EXPECT_EQ(sprite->getBoundingBox(), engine::Rect(-20, -10, 40, 20));
}

}  // namespace
