/*
 * Gives each puppet test its own bundle folder and helpers to edit its layout or search the audio
 * log. SetUp links the folder to the source content, so nothing is copied unless a test asks for
 * an edited layout. Such a test must make the edit before it opens the screen that reads it.
 */
#include "PuppetParkFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/GameApp.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "tests/support/BundleService.h"

namespace fs = std::filesystem;

namespace {
const fs::path SOURCE_BUNDLE = fs::path(TREL_SOURCE_DIR) / "content" / "PARK_PUPPETS";
}

void PuppetParkFixture::SetUp() {
    SceneFixture::SetUp();
    fs::create_directories(fs::path(bundleDir()).parent_path());
    fs::create_directory_symlink(SOURCE_BUNDLE, bundleDir());
    addBundle("PARK_PUPPETS", "park", "Puppet Park", true);
    GameApp::registerGames();
}

std::string PuppetParkFixture::bundleDir() const {
    return trel_test::bundlePaths().bundlePath("PARK_PUPPETS");
}

void PuppetParkFixture::useEditedWhackLayout(const std::function<void(std::string& layout)>& edit) {
    // Removes just the link, not the content behind it. Without this step the edited layout would
    // be written through the link into the source tree.
    fs::remove(bundleDir());
    fs::copy(SOURCE_BUNDLE, bundleDir(), fs::copy_options::recursive);
    const fs::path file = fs::path(bundleDir()) / "whackAPuppet" / "whackAPuppet.xml";
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string layout = text.str();
    edit(layout);
    std::ofstream(file, std::ios::trunc) << layout;
}

void PuppetParkFixture::replace(std::string& text, const std::string& from, const std::string& to) {
    // Changes the first occurrence only. A miss ends this helper but not the calling test.
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

bool PuppetParkFixture::playedEffect(const std::string& ending) {
    for (const auto& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayEffect && call.file.ends_with(ending) && !call.loop)
            return true;
    return false;
}
