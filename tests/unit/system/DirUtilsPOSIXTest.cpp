/*
 * Checks the directory calls by their return codes and by what is left on disk, in a fresh
 * temporary tree for each test. std::filesystem builds and inspects that tree, so the calls under
 * test don't vouch for themselves. TearDown removes it whether or not the test passed.
 */
#include "Classes/system/DirUtilsPOSIX.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/unit/system/SystemTestEnv.h"

namespace {

namespace fs = std::filesystem;

class DirUtilsPOSIXTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-dirs-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
        root = mkdtemp(pattern.data());
    }
    void TearDown() override {
        // Passing an error code keeps a failed removal from throwing.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    DirUtilsPOSIX dirs;
    fs::path root;
};

TEST_F(DirUtilsPOSIXTest, RmdirOfMissingPathReturnsZeroAndRemovesNothing) {
    trel_test::writeFile(root / "keep.txt", "k");
    EXPECT_EQ(dirs.rmdir((root / "missing").c_str()), 0);
    EXPECT_TRUE(fs::exists(root / "keep.txt"));
}

TEST_F(DirUtilsPOSIXTest, RmdirRemovesATreeThreeLevelsDeep) {
    for (const char* f : {"t/a.txt", "t/x/b.txt", "t/x/y/c.txt", "t/x/y/z/d.txt"}) trel_test::writeFile(root / f, f);
    EXPECT_EQ(dirs.rmdir((root / "t").c_str()), 0);
    EXPECT_FALSE(fs::exists(root / "t"));
}

TEST_F(DirUtilsPOSIXTest, RmdirNeverFollowsSymbolicLinks) {
    trel_test::writeFile(root / "outside/precious.txt", "p");
    trel_test::writeFile(root / "tree/file.txt", "f");
    fs::create_directory_symlink(root / "outside", root / "tree/link");
    fs::create_directory_symlink(root / "outside", root / "top-link");

    EXPECT_EQ(dirs.rmdir((root / "top-link").c_str()), 0);  // not a directory of its own
    EXPECT_TRUE(fs::exists(root / "outside/precious.txt"));
    // Zero here means nothing was done: the link itself stays as well.
    EXPECT_TRUE(fs::is_symlink(root / "top-link"));

    // Inside a tree, a link is removed as an entry, without entering its target.
    EXPECT_EQ(dirs.rmdir((root / "tree").c_str()), 0);
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_TRUE(fs::exists(root / "outside/precious.txt"));
}

TEST_F(DirUtilsPOSIXTest, MkdirFailsOnExistingDirectoryAndMissingParent) {
    EXPECT_EQ(dirs.mkdir((root / "d").c_str()), 0);
    // This is mode 0755.
    EXPECT_EQ(fs::status(root / "d").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(dirs.mkdir((root / "d").c_str()), -1);
    // Missing parents aren't created along the way.
    EXPECT_EQ(dirs.mkdir((root / "no/parent").c_str()), -1);
}

TEST_F(DirUtilsPOSIXTest, UnlinkRemovesOneFile) {
    trel_test::writeFile(root / "f", "x");
    EXPECT_EQ(dirs.unlink((root / "f").c_str()), 0);
    EXPECT_EQ(dirs.unlink((root / "f").c_str()), -1);
}

}  // namespace
