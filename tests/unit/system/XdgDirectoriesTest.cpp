/*
 * Checks how xdg::dataHome and xdg::picturesDir choose a directory from environment variables and
 * the user-dirs.dirs file. The fixture points HOME at a temporary directory and unsets the other
 * variables, so the expected paths don't depend on the user's own settings. The tests then change
 * variables or the file between calls and expect the new answer at once.
 */
#include "Classes/platform/desktop/XdgDirectories.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets the variables the XDG rules read for one test and puts the old values back after it.
class XdgDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("trel-xdg-" + std::to_string(::getpid()));
        fs::create_directories(home / ".config");
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // nullopt records a variable that was unset, which TearDown must unset again instead
            // of setting it to an empty string. The entries follow the order of kNames, as
            // TearDown pairs them by index.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved[i])
                setenv(kNames[i], saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        fs::remove_all(home);
    }
    // Opening the file truncates it, so a second call replaces the earlier line.
    void userDirs(const std::string& line) {
        std::ofstream(home / ".config/user-dirs.dirs") << "# made by xdg-user-dirs-update\n"
                                                       << line << "\n";
    }

    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                             "XDG_PICTURES_DIR"};
    fs::path home;
    std::vector<std::optional<std::string>> saved;
};

TEST_F(XdgDirectoriesTest, DataHomeIsAnAbsoluteXdgDataHomeElseUnderHome) {
    EXPECT_EQ(xdg::dataHome(), home.string() + "/.local/share");
    // A relative value is ignored, so the result stays below HOME.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(xdg::dataHome(), home.string() + "/.local/share");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(xdg::dataHome(), "/srv/data");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(xdg::dataHome(), "");
}

TEST_F(XdgDirectoriesTest, PicturesComeFromTheUserDirsFileWithHomeExpanded) {
    EXPECT_EQ(xdg::picturesDir(), home.string() + "/Pictures");
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder/\"");
    EXPECT_EQ(xdg::picturesDir(), home.string() + "/Bilder");
    userDirs("XDG_PICTURES_DIR=\"/media/photos\"");
    EXPECT_EQ(xdg::picturesDir(), "/media/photos");
    userDirs("XDG_PICTURES_DIR=\"$HOME\"");  // not a folder of its own: the fall-back
    EXPECT_EQ(xdg::picturesDir(), home.string() + "/Pictures");
    // The variable wins over the file, which still holds the line written above.
    setenv("XDG_PICTURES_DIR", "/from/env", 1);
    EXPECT_EQ(xdg::picturesDir(), "/from/env");
}

TEST_F(XdgDirectoriesTest, UserDirsFileIsReadFromXdgConfigHome) {
    fs::create_directories(home / "conf");
    std::ofstream(home / "conf/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
    setenv("XDG_CONFIG_HOME", (home / "conf").c_str(), 1);
    EXPECT_EQ(xdg::picturesDir(), home.string() + "/Fotos");
}

}  // namespace
