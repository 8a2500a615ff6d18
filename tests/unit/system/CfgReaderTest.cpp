/*
 * Pins down how CfgReader turns a config document into typed values and which error each kind of
 * bad input raises. Tests write a small XML file, construct a reader on it and then query getters
 * or compare exact messages. Filtering by platform and target and the parsing of points happen
 * during construction, so those rules show in what the finished reader holds or in what its
 * constructor throws. The later tests cover finding the file, among the assets, inside a bundle or
 * at an absolute path.
 */
#include "Classes/system/CfgReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/BundleService.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::SystemTest;

class CfgReaderTest : public SystemTest {
protected:
    /// A reader over `body` wrapped in a config element, written as an asset.
    CfgReader readerOf(const std::string& body, const std::string& name = "cfg/test.xml") {
        // The default name makes repeated calls in one test overwrite the same file. That is
        // harmless to a reader made earlier, as its values were taken at construction.
        trel_test::writeFile(assets / name, "<config>" + body + "</config>");
        return CfgReader(name, "");
    }
    /// The message of the runtime_error that `f` raises ("" when none).
    template <class F>
    static std::string errorOf(F f) {
        // Catches runtime_error alone. The invalid_argument and out_of_range raised for bad points
        // derive from logic_error and would pass straight through, which is why those tests use
        // EXPECT_THROW.
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(CfgReaderTest, EmptyConfigRaisesNotFoundForEveryGetterAndHasNothing) {
    const CfgReader r = readerOf("");
    EXPECT_EQ(errorOf([&] { r.getString("k"); }), "String k not found");
    EXPECT_EQ(errorOf([&] { r.getInt("k"); }), "Int k not found");
    EXPECT_EQ(errorOf([&] { r.getFloat("k"); }), "Float k not found");
    EXPECT_EQ(errorOf([&] { r.getBool("k"); }), "Bool k not found");
    EXPECT_EQ(errorOf([&] { r.getPoint("k"); }), "Point k not found");
    EXPECT_FALSE(r.hasString("k") || r.hasInt("k") || r.hasFloat("k") || r.hasBool("k") || r.hasPoint("k"));
}

TEST_F(CfgReaderTest, WrongKindRaisesIsNotMessageForEveryGetter) {
    const CfgReader r = readerOf(R"(<int id="n" value="1"/><string id="s" value="x"/>)");
    EXPECT_EQ(errorOf([&] { r.getString("n"); }), "Value n is not String");
    EXPECT_EQ(errorOf([&] { r.getInt("s"); }), "Value s is not Int");
    // An int entry is not converted for a float request; the kind has to match exactly.
    EXPECT_EQ(errorOf([&] { r.getFloat("n"); }), "Value n is not Float");
    EXPECT_EQ(errorOf([&] { r.getBool("n"); }), "Value n is not Bool");
    EXPECT_EQ(errorOf([&] { r.getPoint("n"); }), "Value n is not Point");
}

TEST_F(CfgReaderTest, ValuesAreReadByTheirKind) {
    const CfgReader r = readerOf(
        R"(<int id="i1" value="12abc"/><int id="i2" value="abc"/><int id="i3" value="  -42"/>)"
        R"(<float id="f1" value="2.5e1"/><float id="f2" value="x1"/>)"
        R"(<bool id="b1" value="true"/><bool id="b2" value="TRUE"/><bool id="b3" value="1"/>)"
        R"(<string id="s" value="  a &amp; b "/>)"
        R"(<point id="p1" value="120,45"/><point id="p2" value="120 45"/><point id="p3" value="120, 45"/>)"
        R"(<point id="p4" value="3.5;-2"/>)");
    // Numbers are read from the front: "12abc" gives 12, text with no leading number gives 0, and
    // leading spaces are skipped.
    EXPECT_EQ(r.getInt("i1"), 12);
    EXPECT_EQ(r.getInt("i2"), 0);
    EXPECT_EQ(r.getInt("i3"), -42);
    EXPECT_FLOAT_EQ(r.getFloat("f1"), 25.f);
    EXPECT_FLOAT_EQ(r.getFloat("f2"), 0.f);
    EXPECT_TRUE(r.getBool("b1"));
    // The comparison is exact, so "TRUE" and "1" both read as false without raising an error.
    EXPECT_FALSE(r.getBool("b2"));
    EXPECT_FALSE(r.getBool("b3"));
    // The XML entity is decoded, while the spaces at both ends are kept.
    EXPECT_EQ(r.getString("s"), "  a & b ");
    // A comma, a space, or a comma followed by a space separates the coordinates equally well.
    for (const char* key : {"p1", "p2", "p3"}) EXPECT_EQ(r.getPoint(key), engine::Vec2(120, 45)) << key;
    EXPECT_EQ(r.getPoint("p4"), engine::Vec2(3.5f, -2.f));
}

TEST_F(CfgReaderTest, PointEntryWithSeparatorAndNothingAfterRaisesInvalidArgument) {
    trel_test::writeFile(assets / "p.xml", R"(<config><point id="p" value="7,"/></config>)");
    // No getter is called here: a bad point makes the constructor throw, so a single such entry
    // stops the whole file from loading.
    EXPECT_THROW(CfgReader("p.xml", ""), std::invalid_argument);
}

TEST_F(CfgReaderTest, PointEntryWithoutYRaisesOutOfRange) {
    trel_test::writeFile(assets / "p.xml", R"(<config><point id="p" value="7"/></config>)");
    // With no separator there is no second part to take, and the error type differs from that of
    // "7,", where the second part exists but is empty.
    EXPECT_THROW(CfgReader("p.xml", ""), std::out_of_range);
}

TEST_F(CfgReaderTest, PointEntryTooLargeForAFloatRaisesOutOfRange) {
    // 1e60 is far above the largest float, about 3.4e38.
    trel_test::writeFile(assets / "p.xml", R"(<config><point id="p" value="1e60,1"/></config>)");
    EXPECT_THROW(CfgReader("p.xml", ""), std::out_of_range);
}

TEST_F(CfgReaderTest, LaterEntryReplacesEarlierOneWithItsKind) {
    const CfgReader r = readerOf(R"(<string id="a" value="1"/><string id="a" value="2"/>)"
                                 R"(<string id="b" value="x"/><int id="b" value="5"/>)");
    EXPECT_EQ(r.getString("a"), "2");
    // An id holds one value of one kind. The later int removes the string, so asking for a string
    // now reports the wrong kind and not a missing key.
    EXPECT_TRUE(r.hasInt("b"));
    EXPECT_FALSE(r.hasString("b"));
    EXPECT_EQ(errorOf([&] { r.getString("b"); }), "Value b is not String");
}

TEST_F(CfgReaderTest, PlatformAttributeSelectsEntries) {
    const std::string body = R"(<string id="android" value="1" platform="Android"/>)"
                             R"(<string id="all" value="1" platform="all"/>)"
                             R"(<string id="ios" value="1" platform="iOS"/>)";
    struct Case {
        const char* platformName;
        bool android, all, ios;
    };
    // The name "all" is special on the platform's side, where it admits entries of any platform.
    // On an entry it is an ordinary name, so Android does not read the entry marked
    // platform="all".
    for (const Case c : {Case{"Android", true, false, false}, Case{"all", true, true, true},
                         Case{"Linux", false, false, false}}) {
        // Must be set before the reader is made, since entries are filtered while the file is
        // parsed.
        platform->platformName = c.platformName;
        const CfgReader r = readerOf(body);
        EXPECT_EQ(r.hasString("android"), c.android) << c.platformName;
        EXPECT_EQ(r.hasString("all"), c.all) << c.platformName;
        EXPECT_EQ(r.hasString("ios"), c.ios) << c.platformName;
    }
}

TEST_F(CfgReaderTest, ReleaseTargetIsSkippedOtherTargetsRead) {
    const CfgReader r = readerOf(R"(<int id="rel" value="1" target="release"/><int id="dbg" value="2" target="debug"/>)");
    EXPECT_FALSE(r.hasInt("rel"));
    EXPECT_EQ(r.getInt("dbg"), 2);
}

TEST_F(CfgReaderTest, DocumentErrorsRaiseTheirMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Makes the iOS entries below foreign, which brings out the order of the checks. A foreign tag
    // of unknown type is skipped silently, but a foreign string without a value still raises, so
    // completeness is checked before the platform and the type after it.
    platform->platformName = "Android";
    const Case cases[] = {
        {"", "Invalid xml"},
        {"<config><int", "Invalid xml"},
        {"<other/>", "'config' tag not found"},
        {R"(<config><colour id="c" value="red" platform="iOS"/></config>)", ""},
        {R"(<config><colour id="c" value="red"/></config>)", "Invalid tag type colour"},
        {R"(<config><string id="s" platform="iOS"/></config>)", "Incomplete tag of type string"},
        {R"(<config><int value="1"/></config>)", "Incomplete tag of type int"},
        {R"(<ui><image id="x"/></ui><config><int id="n" value="4"/></config>)", ""},
    };
    for (const Case& c : cases) {
        trel_test::writeFile(assets / "doc.xml", c.text);
        EXPECT_EQ(errorOf([] { CfgReader("doc.xml", ""); }), c.message) << c.text;
    }
}

TEST_F(CfgReaderTest, ConfigAfterAUiElementIsRead) {
    // Two top-level elements are not strictly well-formed XML, yet the reader accepts them and
    // finds the config element after the other one.
    trel_test::writeFile(assets / "both.xml", R"(<ui><image id="x"/></ui><config><int id="n" value="4"/></config>)");
    EXPECT_EQ(CfgReader("both.xml", "").getInt("n"), 4);
}

TEST_F(CfgReaderTest, MissingFileRaisesNotFoundWithAndWithoutBundle) {
    EXPECT_EQ(errorOf([] { CfgReader("nope.xml", ""); }), "File nope.xml not found");
    EXPECT_EQ(errorOf([] { CfgReader::getPath("NOPE", "a.xml"); }), "Bundle NOPE not found");
    BundleInfo info;
    info.id = "PARK";
    info.file = "park.zip";
    info.unpacked = true;
    // The catalogue now says the bundle is unpacked although no such file was written, so the
    // lookup gets past the bundle and fails on the file.
    catalogue().catalogue().record("PARK") = info;
    EXPECT_EQ(errorOf([] { CfgReader::getPath("PARK", "a.xml"); }), "File a.xml not found in bundle PARK");
}

TEST_F(CfgReaderTest, BundleFileResolvesInsideTheBundleDirectoryWithOneSlash) {
    BundleInfo info;
    info.id = "PARK";
    info.file = "park.zip";
    info.unpacked = true;
    catalogue().catalogue().record("PARK") = info;
    const std::string path = trel_test::bundlePaths().bundlePath("PARK") + "/games/music.xml";
    trel_test::writeFile(path, R"(<config><float id="speed" value="1.5"/></config>)");
    // The expected path has one slash between the bundle's directory and the relative name, so a
    // doubled or absent one fails.
    EXPECT_EQ(CfgReader::getPath("PARK", "games/music.xml"), path);
    EXPECT_FLOAT_EQ(CfgReader("games/music.xml", "PARK").getFloat("speed"), 1.5f);
}

TEST_F(CfgReaderTest, NotUnpackedBundleIsNotFound) {
    BundleInfo info;
    info.id = "PARK";
    info.file = "park.zip";
    // The record exists but unpacked was not set, and the message is the same as for an id the
    // catalogue does not know.
    catalogue().catalogue().record("PARK") = info;
    EXPECT_EQ(errorOf([] { CfgReader::getPath("PARK", "a.xml"); }), "Bundle PARK not found");
}

TEST_F(CfgReaderTest, AbsolutePathWithoutBundleIsReadFromStorage) {
    trel_test::writeFile(dir / "abs.xml", R"(<config><int id="n" value="9"/></config>)");
    // The empty bundle id goes with an absolute path here, so the file is read from where it lies
    // and not looked up among the assets.
    EXPECT_EQ(CfgReader((dir / "abs.xml").string(), "").getInt("n"), 9);
}

// The message stays exact; the log line just before it names the file and the line of the
// element that does not parse.
TEST_F(CfgReaderTest, InvalidXmlIsPrecededByTheFileAndLine) {
    trel_test::writeFile(assets / "broken.xml",
                         "<config>\n  <int id=\"n\" value=\"4\"\n</config>\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([] { CfgReader("broken.xml", ""); }), "Invalid xml");
    // Ends the capture before the check, so the output of a failing expectation is not swallowed.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CfgReader: " + (assets / "broken.xml").string() + ":2: "),
              std::string::npos)
        << log;
}

}  // namespace
