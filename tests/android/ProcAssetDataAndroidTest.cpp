// ProcAssetDataAndroid through the native asset-manager layer, over a directory of assets
// served by the Java stand-in asset manager.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/platform/android/AndroidPlatform.h"
#include "Classes/platform/android/AndroidThreadContext.h"
#include "Classes/platform/android/ProcAssetDataAndroid.h"
#include "JavaVm.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory of its own. write() fills the asset root inside it, and
// read() runs the platform's reader over that root, gathering what the callback receives.
class ProcAssetDataAndroidTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trel-android-assets-XXXXXX";
        // mkdtemp writes the final name into the array, so the pattern cannot be a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        root = base / "assets";
        fs::create_directories(root / "bundles");
    }
    void TearDown() override {
        std::error_code ignored;
        // Symbolic links are removed, not followed, so a link's target outside the directory stays
        // untouched.
        fs::remove_all(base, ignored);
        // Empties the call log for the next test; without a VM there is no environment to ask.
        if (trel_test::javaAvailable()) trel_test::takeCalls();
    }

    /// A file of `size` bytes whose byte i is i * 7 mod 251.
    std::string write(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        // The pattern repeats every 251 bytes, which does not divide the piece size: byte 524288
        // is 145 while byte 0 is 0, so swapped or repeated pieces show up in the comparison.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        std::ofstream(root / name, std::ios::binary) << bytes;
        return bytes;
    }

    /// Reads `path` with a context of this thread; the pieces' lengths and the bytes.
    bool read(const std::string& path, std::vector<int32_t>& pieces, std::string& bytes) {
        trel_test::setAssetRoot(root.string());
        // Held until proc returns, because proc gets only a bare pointer.
        const auto context = platform.newThreadContext();
        return platform.procAssetData()->proc(
            path,
            [&](const char* data, int32_t length) {
                pieces.push_back(length);
                bytes.append(data, static_cast<size_t>(length));
            },
            context.get());
    }

    fs::path base;  // holds the asset root and a file beside it
    fs::path root;
    AndroidPlatform platform;
};

TEST_F(ProcAssetDataAndroidTest, ReadsInPiecesOf524288Bytes) {
    TREL_REQUIRE_JAVA();
    const std::string written = write("bundles/PARK.zip", 2 * 524288 + 1000);
    std::vector<int32_t> pieces;
    std::string bytes;
    EXPECT_TRUE(read("bundles/PARK.zip", pieces, bytes));
    // 1049576 bytes make two full pieces and a rest of 1000, in that order.
    EXPECT_EQ(pieces, (std::vector<int32_t>{524288, 524288, 1000}));
    EXPECT_EQ(bytes, written);
}

TEST_F(ProcAssetDataAndroidTest, AnEmptyAssetIsReadWithoutPieces) {
    TREL_REQUIRE_JAVA();
    write("empty.bin", 0);
    std::vector<int32_t> pieces;
    std::string bytes;
    // True without a piece tells an empty asset from a missing one, which answers false.
    EXPECT_TRUE(read("empty.bin", pieces, bytes));
    EXPECT_TRUE(pieces.empty());
}

TEST_F(ProcAssetDataAndroidTest, WhatIsNoAssetAnswersFalseWithoutPieces) {
    TREL_REQUIRE_JAVA();
    write("bundles/PARK.zip", 10);
    std::ofstream(base / "outside.bin") << "beside the assets";
    // A missing file, a directory, an absolute path, two paths that climb out of the root, and an
    // empty one. The file outside exists, so its refusal is not merely a failed lookup.
    const char* paths[] = {
        "bundles/missing.zip",       "bundles", "/etc/hostname", "../outside.bin",
        "bundles/../../outside.bin", ""};
    for (const char* path : paths) {
        std::vector<int32_t> pieces;
        std::string bytes;
        EXPECT_FALSE(read(path, pieces, bytes)) << path;
        EXPECT_TRUE(pieces.empty()) << path;
    }
}

TEST_F(ProcAssetDataAndroidTest, AReadErrorEndsTheReadingAndAnswersFalse) {
    TREL_REQUIRE_JAVA();
    // Reading a process's memory file at offset 0 fails with an I/O error.
    fs::create_symlink("/proc/self/mem", root / "broken.bin");
    std::vector<int32_t> pieces;
    std::string bytes;
    EXPECT_FALSE(read("broken.bin", pieces, bytes));
    EXPECT_TRUE(pieces.empty());
}

// A valid context of the wrong derived type.
struct OtherContext : ThreadContext {};

// Runs without a VM too: the contexts are built directly and setAssetRoot is not called.
TEST_F(ProcAssetDataAndroidTest, WithoutAnAndroidContextWithAnAssetManagerAnswersFalse) {
    write("a.bin", 10);
    ProcAssetDataAndroid reader;
    int calls = 0;
    const auto count = [&calls](const char*, int32_t) { ++calls; };
    OtherContext other;
    AndroidThreadContext empty;  // no asset manager
    EXPECT_FALSE(reader.proc("a.bin", count, nullptr));
    EXPECT_FALSE(reader.proc("a.bin", count, &other));
    EXPECT_FALSE(reader.proc("a.bin", count, &empty));
    EXPECT_EQ(calls, 0);
}

}  // namespace
