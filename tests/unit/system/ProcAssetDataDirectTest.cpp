/*
 * Reads files through the asset reader and checks the sizes of the pieces, their joined bytes and
 * the success flag, for absolute paths as well as paths relative to the asset roots.
 */
#include "Classes/system/ProcAssetDataDirect.h"

#include <gtest/gtest.h>

#include "tests/unit/system/SystemTestEnv.h"

namespace {

using trel_test::SystemTest;
using ProcAssetDataDirectTest = SystemTest;

// Returns the piece sizes in delivery order. The reader's answer goes to ok, which must not be
// null; bytes is optional and is appended to.
std::vector<int32_t> pieceSizes(const std::string& path, bool* ok, std::string* bytes = nullptr) {
    ProcAssetDataDirect reader;
    std::vector<int32_t> sizes;
    *ok = reader.proc(path, [&](const char* data, int32_t length) {
        sizes.push_back(length);
        if (bytes) bytes->append(data, static_cast<size_t>(length));
    }, nullptr);
    return sizes;
}

TEST_F(ProcAssetDataDirectTest, EmptyFileAnswersTrueWithoutCalls) {
    trel_test::writeFile(dir / "empty.bin", "");
    bool ok = false;
    EXPECT_TRUE(pieceSizes((dir / "empty.bin").string(), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(ProcAssetDataDirectTest, FileOf25000BytesComesInThreePieces) {
    std::string content(25000, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values, so a reader that stopped at a
    // zero byte would be caught.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    trel_test::writeFile(dir / "big.bin", content);
    bool ok = false;
    std::string got;
    EXPECT_EQ(pieceSizes((dir / "big.bin").string(), &ok, &got), (std::vector<int32_t>{10240, 10240, 4520}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, content);
}

TEST_F(ProcAssetDataDirectTest, RelativePathIsReadFromTheAssetRoots) {
    trel_test::writeFile(assets / "bundles/a.zip", "abc");
    bool ok = false;
    std::string got;
    pieceSizes("bundles/a.zip", &ok, &got);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, "abc");
}

TEST_F(ProcAssetDataDirectTest, MissingFileAnswersFalseWithoutCalls) {
    // Starts as true so that the false below must come from the reader.
    bool ok = true;
    EXPECT_TRUE(pieceSizes("bundles/none.zip", &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(pieceSizes((dir / "none").string(), &ok).empty());
    EXPECT_FALSE(ok);
}

}  // namespace
