/*
 * Captures stderr around the log macros and compares it whole, which checks the line format and
 * the level filter together.
 */
#include <gtest/gtest.h>

#include "engine/base/Log.h"

namespace engine {
namespace {

TEST(Log, LinesAreTaggedAndFilteredByLevel) {
    setLogLevel(LogLevel::Warn);
    ::testing::internal::CaptureStderr();
    ENGINE_LOGI("Audio", "dropped %d", 1);
    ENGINE_LOGW("Audio", "missing file %s", "a.wav");
    ENGINE_LOGE("Net", "status %d", 404);
    const std::string out = ::testing::internal::GetCapturedStderr();
    // The level outlives the test, so it is put back to Info for whichever test runs next.
    setLogLevel(LogLevel::Info);
    EXPECT_EQ(out, "[warn] Audio: missing file a.wav\n[error] Net: status 404\n");
}

TEST(Log, DebugLinesAppearOnlyAtDebugLevel) {
    setLogLevel(LogLevel::Info);
    ::testing::internal::CaptureStderr();
    ENGINE_LOGD("Core", "hidden");
    setLogLevel(LogLevel::Debug);
    ENGINE_LOGD("Core", "shown");
    setLogLevel(LogLevel::Info);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[debug] Core: shown\n");
}

}  // namespace
}  // namespace engine
