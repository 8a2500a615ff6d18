/*
 * Gives each test its own copy of the music park content on disk and short calls for driving and
 * observing a scene. SetUp makes the copy and registers it as a bundle, and setConfig then
 * rewrites entries in that copy, leaving the source tree alone. Touches go through the
 * SceneManager queue, and playedEffects reads the results back from the audio call log.
 */
#include "MusicFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"

namespace fs = std::filesystem;

void MusicFixture::SetUp() {
    SceneFixture::SetUp();
    // A recursive copy creates its target directory but not missing parents, so the cache root is
    // made first.
    fs::create_directories(trel_test::bundlePaths().cacheRoot());
    // No overwrite option is given, so the copy throws if one of the files already exists.
    fs::copy(TREL_SOURCE_DIR "/content/PARK_MUSIC", bundleDir(), fs::copy_options::recursive);
    addBundle("PARK_MUSIC", "park", "Music Park", true);
}

std::string MusicFixture::bundleDir() {
    return trel_test::bundlePaths().bundlePath("PARK_MUSIC");
}

void MusicFixture::setConfig(const std::string& file, const std::string& key,
                             const std::string& value) {
    const std::string path = bundleDir() + "/" + file;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string changed = text.str();
    // The match is literal: id directly followed by value, one space between, and the first hit
    // wins.
    const std::string entry = "id=\"" + key + "\" value=\"";
    const size_t at = changed.find(entry);
    // A failed ASSERT returns from this function only; the file stays unchanged and the test body
    // goes on.
    ASSERT_NE(at, std::string::npos) << key << " not found in " << file;
    const size_t from = at + entry.size();
    changed.replace(from, changed.find('"', from) - from, value);
    std::ofstream(path) << changed;
}

void MusicFixture::down(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchDownAt(id, at);
}
void MusicFixture::move(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchMoveAt(id, at);
}
void MusicFixture::up(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchUpAt(id, at);
}

engine::Vec2 MusicFixture::centreOf(engine::Node* node) {
    const engine::Rect box = node->getBoundingBox();
    const engine::Vec2 middle{box.origin.x + box.size.width / 2,
                              box.origin.y + box.size.height / 2};
    // The bounding box is in the parent's coordinates, so the parent converts it.
    return node->getParent() ? node->getParent()->convertToWorldSpace(middle) : middle;
}

std::vector<std::string> MusicFixture::playedEffects() {
    std::vector<std::string> files;
    for (const auto& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayEffect)
            files.push_back(call.file.substr(call.file.rfind('/') + 1));
    return files;
}
