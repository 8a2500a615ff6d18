// The layout builder: root choice, the creator registry, ids, callbacks, file resolution
// (assets and bundles) and its errors.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/app/AppContext.h"
#include "Classes/bundles/MediaBundles.h"
#include "UiTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/support/BundleService.h"
#include "tests/unit/system/FakePlatform.h"

namespace {

using uitest::kVisibleHeight;
using uitest::kVisibleWidth;

class UiBuilderTest : public uitest::LayoutTest {};

// --- Root choice -----------------------------------------------------------------------------

struct RootCase {
    const char* name;
    const char* xml;
    const char* builtId;    // must be found
    const char* ignoredId;  // must not be found (null: no check)
};

// A top-level ui wins over a top-level root in either order, and the first of two ui elements
// wins. A root is used only when no ui stands at the top level: in RootWhenUiOnlyNested the ui
// sits inside another element and does not count, so r is built.
const RootCase kRoots[] = {
    {"UiAfterRootWins", R"(<root><group id="a"/></root><ui><group id="b"/></ui>)", "b", "a"},
    {"UiBeforeRootWins", R"(<ui><group id="b"/></ui><root><group id="a"/></root>)", "b", "a"},
    {"RootWhenNoUi", R"(<config/><root><group id="a"/></root>)", "a", nullptr},
    {"FirstUiOfTwo", R"(<ui><group id="first"/></ui><ui><group id="second"/></ui>)", "first",
     "second"},
    {"ConfigBesideLayout", R"(<ui><group id="g"/></ui><config><int id="N" value="1"/></config>)",
     "g", nullptr},
    {"RootWhenUiOnlyNested", R"(<root><group id="r"/></root><other><ui/></other>)", "r", nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RootCase; without it a failure would show the struct as raw bytes.
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name;
}

// LayoutTest already brings in the Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class RootChoiceTest : public uitest::LayoutTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootChoiceTest, BuildsFromTheChosenRoot) {
    const RootCase& c = GetParam();
    UiBuilder* ui = build(c.xml);
    EXPECT_NE(ui->getNodeById(c.builtId), nullptr);
    if (c.ignoredId != nullptr) {
        EXPECT_EQ(ui->getNodeById(c.ignoredId), nullptr);
    }
    // The chosen root has one child element in each row, so a count of 1 shows that nothing of the
    // other top-level elements was mixed in.
    EXPECT_EQ(ui->getChildrenCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(UiBuilder, RootChoiceTest, ::testing::ValuesIn(kRoots),
                         uitest::caseName<RootCase>);

TEST_F(UiBuilderTest, EmptyRootGivesScreenSizedBuilderWithoutChildren) {
    UiBuilder* ui = build("<root/>");
    EXPECT_EQ(ui->getChildrenCount(), 0u);
    // With no attributes given, the size comes from the visible screen and not from the content,
    // which is empty here.
    EXPECT_EQ(ui->getContentSize(), engine::Size(kVisibleWidth, kVisibleHeight));
    EXPECT_EQ(ui->getParent(), nullptr);
}

// --- Errors of the builder -------------------------------------------------------------------

struct XmlErrorCase {
    const char* name;
    const char* xml;
};

// The first two rows already fail in the parser. The other three parse well but have no ui or root
// at the top level, spelled in lower case; both kinds of failure end in the same message.
const XmlErrorCase kInvalidXml[] = {
    {"EmptyText", ""},
    {"NotWellFormed", "<ui><group></ui>"},
    {"OnlyConfig", "<config/>"},
    {"RootOnlyNested", "<layout><ui/></layout>"},
    {"RootNameIsCaseSensitive", "<UI/>"},
};

void PrintTo(const XmlErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class InvalidXmlTest : public uitest::LayoutTest,
                       public ::testing::WithParamInterface<XmlErrorCase> {};

TEST_P(InvalidXmlTest, RaisesInvalidXml) {
    try {
        build(GetParam().xml);
        // FAIL returns from the test at once, so a build that succeeds never reaches the check of
        // the message.
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid xml");
    }
}

INSTANTIATE_TEST_SUITE_P(UiBuilder, InvalidXmlTest, ::testing::ValuesIn(kInvalidXml),
                         uitest::caseName<XmlErrorCase>);

// The unknown-element error is a plain text value, so a handler of runtime_error misses it.
std::string invalidNodeText(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::string& text) {
        return text;
    } catch (const std::exception& e) {
        // The prefix keeps the two error types apart: a runtime_error with the same words gives
        // "runtime error: Invalid node button" and fails the comparison.
        return std::string("runtime error: ") + e.what();
    }
    return "nothing raised";
}

TEST_F(UiBuilderTest, UnknownElementRaisesPlainTextInvalidNode) {
    // buildUi takes just the content of the ui element. The three cases cover an unknown name
    // directly below it, one two levels down inside known elements, and a known name in the wrong
    // case.
    EXPECT_EQ(invalidNodeText([&] { buildUi(R"(<button/>)"); }), "Invalid node button");
    EXPECT_EQ(invalidNodeText([&] { buildUi(R"(<group><menu><frame id="x"/></menu></group>)"); }),
              "Invalid node frame");
    EXPECT_EQ(invalidNodeText([&] { buildUi(R"(<Image file="pics/box40x20.png"/>)"); }),
              "Invalid node Image");
}

TEST_F(UiBuilderTest, MissingAssetFileRaisesNotFound) {
    try {
        UiBuilder::create("layouts/none.xml", "");
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File layouts/none.xml not found");
    }
}

// --- Creator registry ------------------------------------------------------------------------

TEST_F(UiBuilderTest, CallerCreatorMakesNewElementLegalAndBuildsItsChildren) {
    std::vector<std::string> seen;
    UiBuilder::WidgetCreators creators;
    creators["button"] = [&seen](const tinyxml2::XMLElement* element, engine::Node* parent,
                                 UiBuilder& owner) -> engine::Node* {
        // A std::string cannot be made from a null pointer, so the elements given to this creator
        // must have an id.
        seen.push_back(element->Attribute("id"));
        EXPECT_NE(parent, nullptr);
        EXPECT_EQ(owner.getBundlePath(), "");
        // The creator neither names the node nor adds it to the parent. The checks below find it
        // under ui with the name b1, so the builder does both after the creator returns.
        auto* node = engine::Node::create();
        node->setTag(7);
        return node;
    };
    UiBuilder* ui =
        build(R"(<ui><button id="b1"><image id="inner" file="pics/box40x20.png"/></button></ui>)",
              creators);
    // One entry means the creator ran once, for its own element and not for the image inside it.
    ASSERT_EQ(seen, std::vector<std::string>{"b1"});
    engine::Node* button = ui->getNodeById("b1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTag(), 7);
    EXPECT_EQ(button->getParent(), ui);
    EXPECT_EQ(button->getName(), "b1");
    // The builder goes on into the children of a caller's element and puts them below the node
    // that the creator returned.
    EXPECT_EQ(ui->getNodeById("inner")->getParent(), button);
}

TEST_F(UiBuilderTest, CallerCreatorCannotReplaceBuiltInKinds) {
    int calls = 0;
    // Registered under the built-in names; a count above 0 would mean that a caller's entry was
    // preferred to the builder's own.
    const WidgetCreator impostor = [&calls](const tinyxml2::XMLElement*, engine::Node*,
                                            UiBuilder&) -> engine::Node* {
        ++calls;
        return engine::Node::create();
    };
    UiBuilder::WidgetCreators creators;
    for (const char* name : {"ui", "root", "group", "image", "label", "menu", "item"}) {
        creators[name] = impostor;
    }
    UiBuilder* ui = build(R"(<ui><group><image id="pic" file="pics/box40x20.png"/></group>
        <label id="text" font="fonts/blocks.fnt" text="HI"/>
        <menu><item id="go" normal="pics/play_normal.png" callback="c"/></menu></ui>)",
                          creators);
    EXPECT_EQ(calls, 0);
    // The types are checked as well, since the impostor would have returned a plain Node.
    EXPECT_NE(dynamic_cast<engine::Sprite*>(ui->getNodeById("pic")), nullptr);
    EXPECT_NE(dynamic_cast<engine::Label*>(ui->getNodeById("text")), nullptr);
}

TEST_F(UiBuilderTest, CreateWithCreatorsAndNoBundleReadsAssets) {
    UiBuilder::WidgetCreators creators;
    creators["spot"] = [](const tinyxml2::XMLElement*, engine::Node*, UiBuilder&) {
        return engine::Node::create();
    };
    const std::string file = writeTemp("spot.xml", R"(<ui><spot id="s"/></ui>)");
    // This overload takes creators in place of a bundle id and so reads from the assets. The test
    // calls create directly and holds its own reference while it uses the builder.
    engine::RefPtr<UiBuilder> ui = UiBuilder::create(file, creators);
    EXPECT_NE(ui->getNodeById("s"), nullptr);
    EXPECT_EQ(ui->getBundlePath(), "");
}

// --- Tree and ids ----------------------------------------------------------------------------

TEST_F(UiBuilderTest, NodeJoinsParentOnlyAfterItsSubtreeIsBuilt) {
    // The probe runs while its parent group is being filled: the group must not be in the
    // tree yet, and the probe's earlier sibling must already be in the group.
    std::vector<size_t> siblingsSeen;
    std::vector<bool> parentAttached;
    UiBuilder::WidgetCreators creators;
    creators["probe"] = [&](const tinyxml2::XMLElement*, engine::Node* parent, UiBuilder&) {
        // Taken at the moment of creation, as the finished tree could not show in which order the
        // nodes were joined.
        siblingsSeen.push_back(parent->getChildrenCount());
        parentAttached.push_back(parent->getParent() != nullptr);
        return engine::Node::create();
    };
    UiBuilder* ui =
        build(R"(<ui><group id="g"><probe id="p1"/><probe id="p2"/></group></ui>)", creators);
    // p1 sees 0 siblings and p2 sees 1, so each probe joins the group as soon as it is done, while
    // the group itself has no parent during both calls.
    EXPECT_EQ(siblingsSeen, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(parentAttached, (std::vector<bool>{false, false}));
    engine::Node* group = ui->getNodeById("g");
    ASSERT_EQ(group->getChildrenCount(), 2u);
    EXPECT_EQ(group->getChildren()[0], ui->getNodeById("p1"));
    EXPECT_EQ(group->getChildren()[1], ui->getNodeById("p2"));
}

TEST_F(UiBuilderTest, SiblingsKeepDocumentOrderAndDefaultZOrder) {
    UiBuilder* ui = buildUi(R"(<group id="a"/><image id="b" file="pics/box40x20.png"/>
                               <menu id="c"/><group id="d"/>)");
    const auto& children = ui->getChildren();
    // Must stop the test on a mismatch: the loop below indexes expected, which has four entries,
    // by the number of children.
    ASSERT_EQ(children.size(), 4u);
    const char* expected[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i], ui->getNodeById(expected[i]));
        // The layout sets neither a z order nor a tag, so both must still have the engine's
        // defaults.
        EXPECT_EQ(children[i]->getLocalZOrder(), 0);
        EXPECT_EQ(children[i]->getTag(), engine::Node::INVALID_TAG);
    }
}

TEST_F(UiBuilderTest, DuplicateIdKeepsTheLaterElementInDocumentOrder) {
    // Both groups are built, but the id leads to the second one, so x is 2 and not 1.
    UiBuilder* siblings = buildUi(R"(<group id="title" x="1"/><group id="title" x="2"/>)");
    EXPECT_FLOAT_EQ(siblings->getNodeById("title")->getPositionX(), 2.f);

    // Document order is depth first: a child comes after its parent.
    UiBuilder* nested = buildUi(R"(<group id="title" x="1"><group id="title" x="3"/></group>)");
    // The outer group joins the tree after its child, yet the child wins with x at 3. The id must
    // therefore be recorded before the children are built; recording it on joining the parent
    // would give 1.
    EXPECT_FLOAT_EQ(nested->getNodeById("title")->getPositionX(), 3.f);
}

TEST_F(UiBuilderTest, UnknownIdGivesNone) {
    UiBuilder* ui = buildUi(R"(<group id="a"/>)");
    EXPECT_EQ(ui->getNodeById("b"), nullptr);
    // An empty id is treated like any other unknown one and gives null, not the root or a node
    // without an id.
    EXPECT_EQ(ui->getNodeById(""), nullptr);
}

TEST_F(UiBuilderTest, IdsBecomeEngineNodeNamesIncludingTheRoot) {
    UiBuilder* ui = build(R"(<ui id="screen"><group id="panel"><image id="pic"
        file="pics/box40x20.png"/></group><group/></ui>)");
    // The root is registered under its id like any other element, so a lookup can return the
    // builder itself.
    EXPECT_EQ(ui->getNodeById("screen"), ui);
    EXPECT_EQ(ui->getName(), "screen");
    // The search by node name and the builder's lookup by id must lead to the same node.
    EXPECT_EQ(ui->findDescendantByName("pic"), ui->getNodeById("pic"));
    EXPECT_EQ(ui->getNodeById("panel")->getName(), "panel");
    // An element without an id is still built, and its name stays empty.
    EXPECT_EQ(ui->getChildren()[1]->getName(), "");
}

// --- Callbacks -------------------------------------------------------------------------------

TEST_F(UiBuilderTest, CallbacksByName) {
    UiBuilder* ui = build("<ui/>");
    std::vector<std::string> calls;
    ui->processCallback(nullptr, "nobody", "x");  // nothing registered: nothing happens
    ui->addCallback("menu", [&](const std::string& arg) { calls.push_back("first " + arg); });
    // A second registration under the same name replaces the first instead of adding to it.
    ui->addCallback("menu", [&](const std::string& arg) { calls.push_back("second " + arg); });
    ui->processCallback(nullptr, "menu", "play");
    ui->processCallback(ui, "other", "play");
    ui->delCallback("menu");
    ui->processCallback(nullptr, "menu", "again");
    // Removing a name that was never registered must pass quietly.
    ui->delCallback("never-registered");
    // Four callbacks are requested but one entry results: nobody and other have no handler, and
    // menu has lost its handler by the last request.
    EXPECT_EQ(calls, std::vector<std::string>{"second play"});
}

TEST_F(UiBuilderTest, CallbackMayRemoveItselfWhileRunning) {
    UiBuilder* ui = build("<ui/>");
    std::string got;
    // The lambda writes to got after its own registration is gone. The builder must therefore keep
    // the function alive until it returns, or the captured references would be read from a
    // destroyed object.
    ui->addCallback("once", [&, ui](const std::string& arg) {
        ui->delCallback("once");
        got = arg;
    });
    ui->processCallback(nullptr, "once", "done");
    ui->processCallback(nullptr, "once", "again");
    // A handler that was still registered would have overwritten this with "again".
    EXPECT_EQ(got, "done");
}

// --- Bundles ---------------------------------------------------------------------------------

class UiBuilderBundleTest : public uitest::LayoutTest {
protected:
    // The catalogue comes from the test's own app context over a stand-in platform (reading
    // the fixtures' commons/config.xml).
    void SetUp() override {
        LayoutTest::SetUp();
        // The bundle directory asked for below is a place for written files, so the writable path
        // points into the test's temporary directory before the context is made and anything is
        // copied.
        ASSERT_TRUE(engine::FileUtils::getInstance().setWritablePath(tempDir.string()));
        context = std::make_unique<AppContext>(std::make_unique<trel_test::FakePlatform>());
        BundleInfo info;
        info.id = "PARK_MUSIC";
        info.unpacked = true;
        // Needs the context made above, which provides the catalogue. The entry is written by
        // hand, so nothing has to be downloaded; an id with no entry, like PARK_COLORS further
        // down, ends in a "not found" error.
        AppBundles::get()->catalogue().record("PARK_MUSIC") = info;

        // The bundle directory holds the layout with its own pictures and font; none of
        // them is among the assets' search roots.
        namespace fs = std::filesystem;
        bundleDir = trel_test::bundlePaths().bundlePath("PARK_MUSIC");
        const fs::path fixtures = uitest::fixturesDir();
        // The directory must exist before the copy: fs::copy puts a file inside an existing
        // directory, but would otherwise create a file with the directory's name. The same holds
        // for pics.
        fs::create_directories(fs::path(bundleDir) / "keytar");
        fs::copy(fixtures / "bundle/keytar/keytar.xml", fs::path(bundleDir) / "keytar");
        fs::create_directories(fs::path(bundleDir) / "pics");
        for (const char* pic :
             {"sun.png", "play_normal.png", "play_pressed.png", "play_disabled.png"}) {
            fs::copy(fixtures / "pics" / pic, fs::path(bundleDir) / "pics");
        }
        // Without options, copying a directory creates the target and takes the files directly
        // inside it, but no nested directories.
        fs::copy(fixtures / "fonts", fs::path(bundleDir) / "fonts");
    }
    // Undoes the set-up in reverse: the builder is released while the context still exists, then
    // the context goes, and the base class cleans up last.
    void TearDown() override {
        builder.reset();
        context.reset();
        LayoutTest::TearDown();
    }

    std::string bundleDir;  // without the trailing "/"

private:
    std::unique_ptr<AppContext> context;
};

TEST_F(UiBuilderBundleTest, LayoutPicturesAndFontsResolveUnderTheBundleDirectory) {
    builder = UiBuilder::create("keytar/keytar.xml", "PARK_MUSIC");
    // getBundlePath ends in a slash and bundleDir does not, so the slash is added here.
    EXPECT_EQ(builder->getBundlePath(), bundleDir + "/");
    EXPECT_EQ(builder->getNodeById("screen"), builder.get());
    auto* sun = dynamic_cast<engine::Sprite*>(builder->getNodeById("sun"));
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->getContentSize(), engine::Size(160, 160));
    auto* title = dynamic_cast<engine::Label*>(builder->getNodeById("title"));
    ASSERT_NE(title, nullptr);
    // The label reports the full path, which proves that the font came from the bundle and not
    // from a file of the same name in the assets.
    EXPECT_EQ(title->getBMFontFilePath(), bundleDir + "/fonts/blocks.fnt");
    // A width above zero shows that the font was not just found but also used to lay out the text.
    EXPECT_GT(title->getContentSize().width, 0.f);
    EXPECT_NE(builder->getNodeById("play"), nullptr);
}

TEST_F(UiBuilderBundleTest, PictureMissingInBundleNamesTheFullPath) {
    // pics/box40x20.png is among the assets, but a bundle layout looks only in its bundle.
    std::filesystem::create_directories(bundleDir + "/broken");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before create reads it.
    std::ofstream(bundleDir + "/broken/broken.xml")
        << R"(<ui><image file="pics/box40x20.png"/></ui>)";
    try {
        UiBuilder::create("broken/broken.xml", "PARK_MUSIC");
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        // The layout gives a relative name, but the message holds the path that was tried, bundle
        // directory included.
        EXPECT_EQ(std::string(e.what()), "File " + bundleDir + "/pics/box40x20.png does not exist");
    }
}

TEST_F(UiBuilderBundleTest, FileResolutionMessages) {
    struct Case {
        const char* file;
        const char* bundle;
        const char* message;
    };
    // The rows are a bundle missing from the catalogue, a known bundle without the file, and an
    // empty bundle id. The last means the assets, so keytar/keytar.xml is not found although the
    // bundle has it.
    const Case cases[] = {
        {"keytar/keytar.xml", "PARK_COLORS", "Bundle PARK_COLORS not found"},
        {"keytar/none.xml", "PARK_MUSIC", "File keytar/none.xml not found in bundle PARK_MUSIC"},
        {"keytar/keytar.xml", "", "File keytar/keytar.xml not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            UiBuilder::create(c.file, c.bundle);
            // Unlike FAIL this does not leave the test, so the remaining rows still run; the trace
            // above tells which row failed.
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The messages stay exact; the log line just before each tells the author where to look.
class MessageLocationTest : public uitest::LayoutTest {
protected:
    /// What `fn` writes to stderr while it raises a runtime_error.
    static std::string stderrOfFailure(const std::function<void()>& fn) {
        ::testing::internal::CaptureStderr();
        try {
            fn();
            // FAIL cannot be used in a function that returns a value; this records the failure and
            // goes on to end the capture.
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error&) {
        }
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(MessageLocationTest, InvalidXmlIsPrecededByTheFileAndLine) {
    const std::string log = stderrOfFailure([this] { build("<ui>\n  <group>\n</ui>\n"); });
    EXPECT_NE(log.find("UiBuilder: " + (tempDir / "layout1.xml").string() + ":2: "),
              std::string::npos)
        << log;
}

TEST_F(MessageLocationTest, NodelessWidgetIsPrecededByFileLineIdAndPicture) {
    const std::string log = stderrOfFailure([this] {
        build("<ui>\n\n  <image id=\"sun\" file=\"pics/not_a_picture.png\"/>\n</ui>\n");
    });
    EXPECT_NE(log.find((tempDir / "layout1.xml").string() + ":3: <image id=\"sun\">"),
              std::string::npos)
        << log;
    // The picture is named as the layout wrote it, so the author can search the layout for that
    // text.
    EXPECT_NE(log.find("picture \"pics/not_a_picture.png\""), std::string::npos) << log;
}

}  // namespace
