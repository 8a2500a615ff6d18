/*
 * Checks Config in its two roles: a shared instance that answers look-ups from a file parsed once,
 * and a checker that judges a setting's text before it overrides an entry. Look-up tests use the
 * static getters or construct a separate Config on a file of their own. The checking tests need no
 * file, since kind, key and value are passed in directly and the answer is a message, empty when
 * the value is accepted.
 */
#include "Classes/system/Config.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Classes/system/CfgReader.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::SystemTest;
using ConfigTest = SystemTest;

TEST_F(ConfigTest, LookUpsUseOneInstanceParsedOnce) {
    Config* first = Config::getInstance();
    EXPECT_EQ(Config::getString("ZipPassword"), "s3cret-Zip");
    EXPECT_EQ(Config::getInt("MaxCacheSize"), 5000000);
    EXPECT_EQ(Config::getPoint("Where"), engine::Vec2(1, 2));
    // The same pointer after several look-ups shows that they did not build a new instance.
    EXPECT_EQ(Config::getInstance(), first);
}

TEST_F(ConfigTest, AbsentKeyRaisesTheReadersMessage) {
    try {
        Config::getString("Nope");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "String Nope not found");
    }
    // The key exists as an int, so asking for a float raises as well, just as the reader itself
    // does.
    EXPECT_THROW(Config::getFloat("MaxCacheSize"), std::runtime_error);
}

TEST_F(ConfigTest, EntryOfAnotherPlatformIsInvisible) {
    trel_test::writeFile(assets / "conf.xml", R"(<config><string id="Only" value="x" platform="Android"/></config>)");
    const Config config("conf.xml");
    // The entry is dropped during parsing and not kept with a mark, so it looks the same as one
    // that was not written.
    EXPECT_FALSE(config.getReader().hasString("Only"));
}

TEST_F(ConfigTest, FileIsReadAtConstructionOnly) {
    trel_test::writeFile(assets / "conf.xml", R"(<config><int id="N" value="1"/></config>)");
    const Config config("conf.xml");
    trel_test::writeFile(assets / "conf.xml", R"(<config><int id="N" value="2"/></config>)");
    // The file now says 2, but the reader keeps the value it parsed when config was made.
    EXPECT_EQ(config.getReader().getInt("N"), 1);
}

// The command line's --set (and a settings file) is checked against the entry it overrides.
TEST(ConfigCheckSetting, RefusesAValueThatIsNotOfTheEntrysKindNamingTheKey) {
    struct Case {
        const char* kind;
        const char* value;
        const char* problem;  // "" when accepted
    };
    // Stricter than CfgReader, which reads "12abc" as 12 and skips leading spaces: here the whole
    // text must be of the kind. Range counts too: 99999999999 is above 2147483647, the largest
    // 32-bit int, and 1e99 is above the largest float. A bad point such as "7," gives a message
    // here, where the reader throws.
    const Case cases[] = {
        {"int", "100000", ""},
        {"int", "-7", ""},
        {"int", "banana", "--set K=banana: K takes a whole number"},
        {"int", "12abc", "--set K=12abc: K takes a whole number"},
        {"int", "", "--set K=: K takes a whole number"},
        {"int", " 5", "--set K= 5: K takes a whole number"},
        {"int", "99999999999", "--set K=99999999999: K takes a whole number"},
        {"float", "2.5e1", ""},
        {"float", "-0.5", ""},
        {"float", "fast", "--set K=fast: K takes a number"},
        {"float", "1e99", "--set K=1e99: K takes a number"},
        {"bool", "true", ""},
        {"bool", "false", ""},
        {"bool", "TRUE", "--set K=TRUE: K takes true or false"},
        {"point", "120,45", ""},
        {"point", "3.5;-2", ""},
        {"point", "7", "--set K=7: K takes a point X,Y"},
        {"point", "7,", "--set K=7,: K takes a point X,Y"},
        {"point", "a,b", "--set K=a,b: K takes a point X,Y"},
        {"string", "anything at all", ""},
        {"address", "https://trel.example.com/site", ""},
        {"address", "file:///usr/share/trel/site", ""},
        {"address", "notaurl", "--set K=notaurl: K takes an address such as https://host/path"},
        {"address", "http://", "--set K=http://: K takes an address such as https://host/path"},
        {"address", "http://a b",
         "--set K=http://a b: K takes an address such as https://host/path"},
        {"address", "://host", "--set K=://host: K takes an address such as https://host/path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Config::checkSetting(c.kind, "K", c.value), c.problem) << c.kind << " " << c.value;
}

TEST(ConfigCheckSetting, AStringEntryWhoseValueIsAnAddressTakesAnAddress) {
    // "address" is not a tag in the file but is derived from the entry's present value: a string
    // holding a scheme and "://" demands an address from its replacement, while plain text stays a
    // string. Other kinds pass through unchanged.
    EXPECT_EQ(Config::settingKind("string", "http://127.0.0.1:8080"), "address");
    EXPECT_EQ(Config::settingKind("string", "market://details?id=x"), "address");
    EXPECT_EQ(Config::settingKind("string", "Connect to the internet"), "string");
    EXPECT_EQ(Config::settingKind("int", "5"), "int");
}

}  // namespace

