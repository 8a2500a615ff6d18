/*
 * Checks how file names are resolved through an ordered list of search roots, how files are read,
 * how the writable directory is set, and how property lists become nested Value trees. The fixture
 * creates two roots in a temporary directory and points the shared FileUtils instance at them;
 * tests then place files there and ask for them by relative name. Because that instance outlives
 * each test, changed settings have to be put back. The Value tests at the end use neither the
 * fixture nor any file and cover conversion, copying and equality.
 */
#include "engine/io/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using services_test::TempDir;
using services_test::writeBytes;

namespace {

// "first" is searched before "second", and at the start only "second" has a directory "sub";
// several tests depend on this difference.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "first");
        std::filesystem::create_directories(dir.path() / "second/sub");
        files.setSearchPaths({dir.file("first"), dir.file("second")});
    }
    // The roots live in the shared instance, so without this the next test would start with the
    // directories of this one.
    void TearDown() override { files.setSearchPaths({}); }

    TempDir dir;
    FileUtils& files = FileUtils::getInstance();
};

TEST_F(FileUtilsTest, RelativeNameIsFoundUnderTheFirstRootThatHasIt) {
    writeBytes(dir.file("second/sub/a.txt"), "from second");
    EXPECT_TRUE(files.isFileExist("sub/a.txt"));
    EXPECT_EQ(files.fullPathForFilename("sub/a.txt"), dir.file("second/sub/a.txt"));
    EXPECT_EQ(files.getStringFromFile("sub/a.txt"), "from second");

    // The same name now also exists under the earlier root. Reading the new content shows that the
    // result of the previous lookup is not kept and reused.
    std::filesystem::create_directories(dir.path() / "first/sub");
    writeBytes(dir.file("first/sub/a.txt"), "from first");
    EXPECT_EQ(files.getStringFromFile("sub/a.txt"), "from first");
}

TEST_F(FileUtilsTest, AbsolutePathIsLookedUpOnDiskOnly) {
    writeBytes(dir.file("outside.txt"), "x");
    EXPECT_TRUE(files.isFileExist(dir.file("outside.txt")));
    EXPECT_EQ(files.fullPathForFilename(dir.file("outside.txt")), dir.file("outside.txt"));
    // "/sub/a.txt" is not a root-relative name: it names a file on disk.
    writeBytes(dir.file("first/b.txt"), "y");
    // The leading slash makes this an absolute path, so the b.txt just written under a root does
    // not count.
    EXPECT_FALSE(files.isFileExist("/b.txt"));
    EXPECT_TRUE(files.isFileExist("b.txt"));
}

TEST_F(FileUtilsTest, MissingFilesAndDirectoriesAreNotFilesAndReadEmpty) {
    EXPECT_FALSE(files.isFileExist("nothing.txt"));
    EXPECT_FALSE(files.isFileExist(""));
    // "sub" exists under the second root, so the name does resolve, but a directory is not
    // accepted as a file.
    EXPECT_FALSE(files.isFileExist("sub"));  // a directory under a root
    EXPECT_TRUE(files.isDirectoryExist("sub"));
    EXPECT_EQ(files.fullPathForFilename("nothing.txt"), "");
    EXPECT_EQ(files.getStringFromFile("nothing.txt"), "");
    // Empty data does not tell a missing file from an empty one; isFileExist does.
    EXPECT_TRUE(files.getDataFromFile("nothing.txt").empty());
}

TEST_F(FileUtilsTest, WithoutRootsARelativeNameIsFoundNowhere) {
    writeBytes(dir.file("first/c.txt"), "z");
    // The file stays on disk under the former root, so the miss below comes from the empty root
    // list alone.
    files.setSearchPaths({});
    EXPECT_FALSE(files.isFileExist("c.txt"));
}

TEST_F(FileUtilsTest, BytesAreReadExactly) {
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end. The "\r\n" pair and the 0xFF byte would show any line-end or text
    // conversion.
    const std::string bytes("\0\x01\xff\r\n\0end", 8);
    writeBytes(dir.file("first/bin.dat"), bytes);
    const std::vector<uint8_t> data = files.getDataFromFile("bin.dat");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(files.getStringFromFile("bin.dat"), bytes);
}

TEST_F(FileUtilsTest, RootsAreKeptOnceInOrderWithATrailingSlash) {
    // The root is given without a slash but kept with one, so duplicates have to be recognised
    // after the slash is added.
    files.addSearchPath(dir.file("first"));  // already there
    // With `true` the root goes in front of the others. Neither "front" nor "back" exists on disk,
    // and both are kept all the same.
    files.addSearchPath(dir.file("front"), true);
    files.addSearchPath(dir.file("back") + "/");
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string>{dir.file("front") + "/", dir.file("first") + "/",
                                        dir.file("second") + "/", dir.file("back") + "/"}));
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithSlash) {
    // TearDown restores only the search roots, so this test puts the writable path back itself.
    const std::string previous = files.getWritablePath();
    // Neither "data" nor "deeper" exists yet: missing parents are created too.
    ASSERT_TRUE(files.setWritablePath(dir.file("data/deeper")));
    EXPECT_EQ(files.getWritablePath(), dir.file("data/deeper") + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data/deeper"));

    writeBytes(dir.file("plainfile"), "");
    // A regular file stands where a parent directory would be needed, so creation fails and the
    // former path stays in force.
    EXPECT_FALSE(files.setWritablePath(dir.file("plainfile") + "/below"));
    EXPECT_EQ(files.getWritablePath(), dir.file("data/deeper") + "/");
    files.setWritablePath(previous);
}

// Holds dictionaries, a list, strings, both booleans, an integer and a real, so that one parse
// covers each of these kinds.
constexpr const char* kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>key1.png</key>
        <dict>
            <key>frame</key><string>{{2,4},{64,32}}</string>
            <key>rotated</key><false/>
            <key>trimmed</key><true/>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>3</integer>
        <key>scale</key><real>0.5</real>
        <key>empty</key><string/>
        <key>list</key><array><integer>-7</integer><string>x</string></array>
    </dict>
</dict>
</plist>)";

TEST_F(FileUtilsTest, PropertyListReadsIntoNestedValues) {
    writeBytes(dir.file("first/sheet.plist"), kPlist);
    const ValueMap map = files.getValueMapFromFile("sheet.plist");
    ASSERT_EQ(map.size(), 2u);
    const ValueMap& frame = map.at("frames").asValueMap().at("key1.png").asValueMap();
    EXPECT_EQ(frame.at("frame").asString(), "{{2,4},{64,32}}");
    // The type is checked as well as the value, because asBool also converts strings and numbers.
    EXPECT_EQ(frame.at("rotated").getType(), Value::Type::Boolean);
    EXPECT_FALSE(frame.at("rotated").asBool());
    EXPECT_TRUE(frame.at("trimmed").asBool());
    const ValueMap& meta = map.at("metadata").asValueMap();
    EXPECT_EQ(meta.at("format").getType(), Value::Type::Integer);
    EXPECT_EQ(meta.at("format").asInt(), 3);
    EXPECT_DOUBLE_EQ(meta.at("scale").asDouble(), 0.5);
    // A self-closing string element still makes an entry of type String; its key is not dropped.
    EXPECT_EQ(meta.at("empty").getType(), Value::Type::String);
    EXPECT_EQ(meta.at("empty").asString(), "");
    const auto& list = meta.at("list").asValueVector();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], Value(-7));
    EXPECT_EQ(list[1], Value("x"));
}

TEST_F(FileUtilsTest, PropertyListThatIsNotADictionaryReadsEmpty) {
    // None of these inputs may throw or give a partial map: even the key read before the text
    // breaks off is dropped.
    const char* cases[] = {
        "",
        "<plist><dict><key>a</key>",                         // not well-formed
        "<plist><array><string>a</string></array></plist>",  // top element is a list
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(FileUtils::getValueMapFromString(text).empty());
    }
    EXPECT_TRUE(files.getValueMapFromFile("missing.plist").empty());
}

TEST(Value, ConvertsBetweenScalarKinds) {
    struct Case {
        Value value;
        bool asBool;
        int asInt;
        double asDouble;
        std::string asString;
    };
    // Strings convert by their leading number: "12abc" gives 12, and "  -3.5" skips the blanks and
    // gives -3 as int, cut towards zero. "true" is true as bool although its number is 0. A list
    // converts to zero values instead of failing.
    const Case cases[] = {
        {Value(), false, 0, 0.0, ""},
        {Value(true), true, 1, 1.0, "true"},
        {Value(42), true, 42, 42.0, "42"},
        {Value(2.5), true, 2, 2.5, "2.5"},
        {Value("12abc"), true, 12, 12.0, "12abc"},
        {Value("  -3.5"), true, -3, -3.5, "  -3.5"},
        {Value("true"), true, 0, 0.0, "true"},
        {Value("abc"), false, 0, 0.0, "abc"},
        {Value(engine::ValueVector{Value(1)}), false, 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
}

TEST(Value, CopiesAreDeepAndEqual) {
    ValueMap inner{{"k", Value("v")}};
    const Value original(ValueMap{{"inner", Value(inner)}});
    Value copy = original;
    EXPECT_EQ(copy, original);
    // Replacing the copy must leave the nested map of the original untouched.
    copy = Value(ValueMap{});
    EXPECT_EQ(original.asValueMap().at("inner").asValueMap().at("k").asString(), "v");
    // Asking a number for a map gives an empty map, so chained lookups need no type check first.
    EXPECT_TRUE(Value(5).asValueMap().empty());
}

}  // namespace
