/*
 * Checks how datafolder::claim decides whether a directory may serve as the data folder, using
 * real directories and real locks below a temporary root made anew for each test. A test lays out
 * files, claims a folder, then looks at the outcome, the message and what is on disk afterwards. A
 * claim holds the folder for as long as the object lives, so the scopes in which the claims are
 * declared are part of what is tested.
 */
#include "Classes/platform/desktop/DataFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Outcome = datafolder::Claim::Outcome;

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable string of our own.
        std::string pattern = (fs::temp_directory_path() / "trel-datafolder-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root); }
    static void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    static size_t entries(const fs::path& dir) {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path root;
};

TEST_F(DataFolderTest, NewOrEmptyOrMarkedOrEarlierTrelFolderIsTaken) {
    struct Case {
        const char* name;
        const char* file;  // put into the folder first ("" for none)
    };
    const Case cases[] = {
        {"missing, with its parents", nullptr},
        {"empty", ""},
        {"marked by an earlier run", "trel.lock"},
        {"an earlier Trel's, before folders were marked", "bundles.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is a directory level of its own, so no case sees the files of another.
        // With nullptr neither that level nor "data" exists, and the claim has to make both.
        const fs::path dir = root / c.name / "data";
        if (c.file != nullptr) fs::create_directories(dir);
        if (c.file != nullptr && *c.file != '\0') put(dir / c.file, "x");
        const datafolder::Claim claim = datafolder::claim(dir.string());
        EXPECT_TRUE(claim.taken()) << claim.message();
        EXPECT_TRUE(fs::is_regular_file(dir / datafolder::kLockFile));
    }
}

TEST_F(DataFolderTest, UsersFolderIsRefusedAndLeftUntouched) {
    put(root / "notes.txt", "mine");
    // A folder named "bundles" is no sign of an earlier Trel, unlike the file "bundles.data" in
    // the test above.
    put(root / "bundles/mydoc.txt", "mine too");
    const datafolder::Claim claim = datafolder::claim(root.string());
    EXPECT_EQ(claim.outcome(), Outcome::NotOurs);
    EXPECT_NE(claim.message().find(root.string()), std::string::npos) << claim.message();
    EXPECT_EQ(entries(root), 2u);  // no lock file made
    EXPECT_EQ(entries(root / "bundles"), 1u);
}

TEST_F(DataFolderTest, SecondClaimWhileTheFirstHoldsIsRefusedWithTheMessage) {
    const std::string dir = (root / "data").string();
    {
        const datafolder::Claim first = datafolder::claim(dir);
        ASSERT_TRUE(first.taken());
        // flock belongs to the open file: a second open in this process is another holder.
        const datafolder::Claim second = datafolder::claim(dir);
        EXPECT_EQ(second.outcome(), Outcome::InUse);
        EXPECT_EQ(second.message(), "trel: another Trel is using " + dir);
        // Tried after a refusal, to show that the refused claim did not loosen the first holder's
        // lock.
        datafolder::Claim moved = datafolder::claim(dir);
        EXPECT_FALSE(moved.taken());
    }
    // Given up with the claim: the next one takes it.
    datafolder::Claim again = datafolder::claim(dir);
    EXPECT_TRUE(again.taken());
    // The move has to carry the lock along: the claim after it is still refused while `kept`
    // lives.
    datafolder::Claim kept = std::move(again);
    EXPECT_TRUE(kept.taken());
    EXPECT_EQ(datafolder::claim(dir).outcome(), Outcome::InUse);
}

TEST_F(DataFolderTest, FolderThatCannotBeMadeIsUnusable) {
    put(root / "file", "not a folder");
    // The parent is a regular file, so making the folder fails whatever rights the user running
    // the test has.
    const datafolder::Claim claim = datafolder::claim((root / "file" / "data").string());
    EXPECT_EQ(claim.outcome(), Outcome::Unusable);
    EXPECT_FALSE(claim.message().empty());
}

}  // namespace
