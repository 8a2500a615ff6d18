#pragma once
// Shared set-up of the layout tests: a 1280 × 720 frame (visible area 1366 × 768, so the
// screen is not the design's 4:3), the fixtures folder as the only asset root, and
// layouts built from text written to a temporary file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/ui/UiBuilder.h"
#include "engine/base/Ref.h"

namespace uitest {

inline constexpr float kVisibleWidth = 1366.f;
inline constexpr float kVisibleHeight = 768.f;

/// Names a parameterised case after its `name` field.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

/// tests/unit/ui/fixtures in the source tree, ending with "/".
std::string fixturesDir();

/// A new, empty directory of its own under the system's temporary directory (unique even when
/// several builds run these tests at once).
std::filesystem::path makeTempDir(const std::string& prefix);

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes `xml` to a fresh file in the temporary directory and builds it from the
    /// assets (no bundle). The builder is retained by the test.
    UiBuilder* build(const std::string& xml, const UiBuilder::WidgetCreators& creators = {});
    /// `body` inside <ui>…</ui>.
    UiBuilder* buildUi(const std::string& body);
    /// Absolute path of a new file in the temporary directory holding `text`.
    std::string writeTemp(const std::string& name, const std::string& text);

    std::filesystem::path tempDir;
    engine::RefPtr<UiBuilder> builder;

private:
    int fileCounter = 0;
};

}  // namespace uitest
