/*
 * Tests the parents' settings as a value: their defaults, their text form on disk, the overrides
 * from the command line and their effect on sound. Most tests write a file, load it and compare
 * the result with chosen() or the defaults. Loading takes a file as a whole or falls back to the
 * defaults, numbers out of range are clamped, and a failed save leaves the earlier file in place.
 * The sound test goes through the engine's shared audio state, so the fixture restores full levels
 * after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/scenes/Screen.h"
#include "Classes/system/ParentSettings.h"
#include "SceneFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"

namespace {

namespace fs = std::filesystem;

class Settings : public SceneFixture {
protected:
    void TearDown() override {
        ParentSettings().applySound();  // the levels back to full for the next test
        SceneFixture::TearDown();
    }
    // Replaces the whole file, so each case in a loop starts from its own text alone.
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Binary mode hands back the bytes as stored, which lets a test compare the exact text
    // including line ends.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string file() const { return ParentSettings::storedFile(); }
};

// Differs from the defaults in every field but effectsMuted, so a value lost in saving or loading
// shows up in a comparison.
ParentSettings chosen() {
    ParentSettings settings;
    settings.musicVolume = 35;
    settings.musicMuted = true;
    settings.effectsVolume = 70;
    settings.autoDownloads = false;
    settings.tapDownloads = false;
    // The fourth choice is 524288000 bytes, that is 500 * 1024 * 1024, as the stored text further
    // down shows.
    settings.maxCacheSize = ParentSettings::cacheChoices()[3];
    return settings;
}

TEST_F(Settings, DefaultsComeFromTheConfiguration) {
    const ParentSettings defaults = ParentSettings::defaults();
    EXPECT_EQ(defaults, ParentSettings());  // the packaged configuration's entries
    EXPECT_EQ(defaults.musicVolume, 100);
    EXPECT_TRUE(defaults.autoDownloads);
    EXPECT_TRUE(defaults.tapDownloads);
    EXPECT_EQ(defaults.maxCacheSize, 0);  // not chosen: the deployment's limit applies
}

TEST_F(Settings, StoredSettingsComeBackAfterARestart) {
    ASSERT_TRUE(chosen().save(file()));
    EXPECT_EQ(ParentSettings::load(file()), chosen());
    // save() goes through a file with this suffix, and none may remain after a success.
    EXPECT_FALSE(fs::exists(file() + ".tmp"));
    // Pins the format itself: the first line, the names and order of the keys, and flags written
    // as words. A change to any of these makes files already stored unreadable or different.
    EXPECT_EQ(
        read(file()),
        "trel-parent-settings 1\nMusicVolume=35\nMusicMuted=true\nEffectsVolume=70\n"
        "EffectsMuted=false\nAutoDownloads=false\nTapDownloads=false\nMaxCacheSize=524288000\n");
}

TEST_F(Settings, MissingOrDamagedFileGivesTheDefaults) {
    // Valid text to build on. Where a bad line is added to its end, the good values before it must
    // be dropped too, so one bad line rejects the whole file.
    const std::string good = chosen().toText();
    // The cut case keeps everything up to and including the first "=" of "=35", so its text ends
    // in "MusicVolume=" with no digits after it.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another first line", "settings 2\nMusicVolume=35\n"},
        {"a value that is not a number", "trel-parent-settings 1\nMusicVolume=loud\n"},
        {"a flag that is not true or false", "trel-parent-settings 1\nMusicMuted=1\n"},
        {"an unknown key", good + "Brightness=3\n"},
        {"a line without =", good + "MusicVolume\n"},
        {"cut in the middle of a number", good.substr(0, good.find("=35") + 1)},
        {"binary", std::string(5000, '\x01')},
    };
    for (const auto& c : cases) {
        write(file(), c.text);
        EXPECT_EQ(ParentSettings::load(file()), ParentSettings::defaults()) << c.what;
    }
    fs::remove(file());
    EXPECT_EQ(ParentSettings::load(file()), ParentSettings::defaults()) << "missing";
}

TEST_F(Settings, ValuesOutOfRangeAreClamped) {
    const int32_t MB = 1024 * 1024;
    // Unlike damaged text, a number outside its range is accepted and moved to the nearest limit.
    // 4000000000 does not fit into int32_t, so it has to be parsed in a wider type before it is
    // cut to 1024 MB, which does fit.
    const struct {
        const char* line;
        int32_t ParentSettings::*field;
        int32_t expected;
    } cases[] = {
        {"MusicVolume=150", &ParentSettings::musicVolume, 100},
        {"MusicVolume=-5", &ParentSettings::musicVolume, 0},
        {"EffectsVolume=101", &ParentSettings::effectsVolume, 100},
        {"MaxCacheSize=1", &ParentSettings::maxCacheSize, 50 * MB},
        {"MaxCacheSize=4000000000", &ParentSettings::maxCacheSize, 1024 * MB},
    };
    for (const auto& c : cases) {
        write(file(), std::string("trel-parent-settings 1\n") + c.line + "\n");
        EXPECT_EQ(ParentSettings::load(file()).*c.field, c.expected) << c.line;
    }
}

TEST_F(Settings, AFailedWriteKeepsTheStoredFile) {
    ASSERT_TRUE(chosen().save(file()));
    // A directory under the temporary name makes the write fail before the real file is touched,
    // so the earlier settings can still be loaded.
    fs::create_directory(file() + ".tmp");  // the temporary file cannot be made
    EXPECT_FALSE(ParentSettings().save(file()));
    EXPECT_EQ(ParentSettings::load(file()), chosen());
    // A missing directory is reported by the return value as well.
    EXPECT_FALSE(ParentSettings().save(tempDir() + "/no/such/dir/" + ParentSettings::kFileName));
}

TEST_F(Settings, SettingsGivenOnTheCommandLineWinOverTheStoredOnes) {
    ParentSettings settings = chosen();
    // Works key by key, unlike load(): a bad value skips only its own key, and a key that is no
    // parents' setting does not disturb the others.
    settings.applyGiven({{"MusicVolume", "20"},
                         {"MusicMuted", "false"},
                         {"TapDownloads", "true"},
                         {"MaxCacheSize", "1"},
                         {"BundlesSite", "http://127.0.0.1:1"},
                         {"EffectsVolume", "x"}});
    EXPECT_EQ(settings.musicVolume, 20);
    EXPECT_FALSE(settings.musicMuted);
    EXPECT_TRUE(settings.tapDownloads);
    EXPECT_EQ(settings.maxCacheSize,
              chosen().maxCacheSize);  // the deployment's key, not the parents'
    EXPECT_EQ(settings.effectsVolume, chosen().effectsVolume);  // not a number: skipped
}

TEST_F(Settings, LevelsScaleTheMusicAndEffectsOnTheVirtualBackend) {
    ParentSettings settings;
    settings.musicVolume = 40;
    settings.effectsVolume = 60;
    // Levels are percentages that become factors, here 0.4 for music and 0.6 for effects.
    settings.applySound();
    screen::playMusic("home/music.wav");
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.4f);
    engine::AudioEngine::getInstance().setBackgroundMusicVolume(0.5f);  // a screen's own volume
    // The level multiplies the volume a screen asks for: 0.5 * 0.4 = 0.2. It must stay in force
    // for volumes set after applySound().
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.2f);
    screen::playEffect("commons/btn_home.wav");
    ASSERT_EQ(audio().getCallLog().back().kind, engine::AudioCall::Kind::PlayEffect);
    EXPECT_FLOAT_EQ(audio().getCallLog().back().gain, 0.6f);

    // Muting wins over the volumes, which keep their 40 and 60 in the settings.
    settings.musicMuted = settings.effectsMuted = true;
    settings.applySound();
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.0f);
    screen::playEffect("commons/btn_home.wav");
    // A muted effect is still played, at gain 0. Without a new entry, back() would still be the
    // earlier call with 0.6.
    EXPECT_FLOAT_EQ(audio().getCallLog().back().gain, 0.0f);
}

}  // namespace
