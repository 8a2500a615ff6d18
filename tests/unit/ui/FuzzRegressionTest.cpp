// Layouts the fuzz targets (fuzz/) found, kept so the faults stay fixed.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "UiTestSupport.h"
#include "engine/base/AutoreleasePool.h"

namespace {

class LayoutFuzzTest : public uitest::LayoutTest {};

// `<ui><ui/></ui>`: the root kind's node is the builder itself, so the inner element made the
// builder its own child and tearing the tree down touched a destroyed node. Below the root,
// `ui` and `root` are now errors and nothing is left behind.
TEST_F(LayoutFuzzTest, RootKindBelowTheRootIsAnError) {
    try {
        UiBuilder::create("layout_nested_ui.xml", "");
        FAIL() << "the nested ui was built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'ui' must be the root element");
    }
    for (const char* xml : {"<root><root/></root>", "<ui><group><ui/></group></ui>", "<ui><menu><root/></menu></ui>"})
        EXPECT_THROW(build(xml), std::runtime_error) << xml;
    engine::AutoreleasePool::getInstance().clear();  // what the failed builds made goes now
}

}  // namespace
