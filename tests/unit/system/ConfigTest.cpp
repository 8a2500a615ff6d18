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
    EXPECT_EQ(Config::getInstance(), first);
}

TEST_F(ConfigTest, AbsentKeyRaisesTheReadersMessage) {
    try {
        Config::getString("Nope");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "String Nope not found");
    }
    EXPECT_THROW(Config::getFloat("MaxCacheSize"), std::runtime_error);
}

TEST_F(ConfigTest, EntryOfAnotherPlatformIsInvisible) {
    trel_test::writeFile(assets / "conf.xml", R"(<config><string id="Only" value="x" platform="Android"/></config>)");
    const Config config("conf.xml");
    EXPECT_FALSE(config.getReader().hasString("Only"));
}

TEST_F(ConfigTest, FileIsReadAtConstructionOnly) {
    trel_test::writeFile(assets / "conf.xml", R"(<config><int id="N" value="1"/></config>)");
    const Config config("conf.xml");
    trel_test::writeFile(assets / "conf.xml", R"(<config><int id="N" value="2"/></config>)");
    EXPECT_EQ(config.getReader().getInt("N"), 1);
}

}  // namespace
