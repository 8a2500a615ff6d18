#include "ColouringSceneFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"

void ColouringSceneFixture::installBundle(const std::vector<Edit>& edits) {
    namespace fs = std::filesystem;
    const fs::path to = trel_test::bundlePaths().bundlePath("PARK_COLORS");
    fs::create_directories(to);
    fs::copy(TREL_SOURCE_DIR "/content/PARK_COLORS", to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const Edit& edit : edits) {
        const fs::path file = to / edit.file;
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string s = text.str();
        const size_t at = s.find(edit.from);
        ASSERT_NE(at, std::string::npos) << edit.from << " not in " << edit.file;
        s.replace(at, edit.from.size(), edit.to);
        std::ofstream(file, std::ios::trunc) << s;
    }
    addBundle("PARK_COLORS", "park", "Colours Park", true);
}

std::vector<ColouringSceneFixture::Edit> ColouringSceneFixture::smallBook(const std::string& file) {
    std::vector<Edit> edits;
    for (int i = 2; i < 12; ++i) {
        const std::string id = "paintCan" + std::to_string(i);
        edits.push_back({file, "<image id=\"" + id + "\"", "<group id=\"was_" + id + "\""});
    }
    for (int i = 3; i < 6; ++i) {
        const std::string id = "template" + std::to_string(i);
        edits.push_back({file, "id=\"" + id + "\"", "id=\"was_" + id + "\""});
    }
    return edits;
}

int ColouringSceneFixture::effectsEndingWith(const std::string& suffix) {
    int count = 0;
    for (const engine::AudioCall& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayEffect && call.file.size() >= suffix.size() &&
            call.file.compare(call.file.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    return count;
}

void ColouringSceneFixture::touch(const std::vector<engine::Vec2>& points) {
    auto& manager = engine::SceneManager::getInstance();
    manager.queueTouchDownAt(0, points.front());
    frames(1);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        manager.queueTouchMoveAt(0, points[i]);
        frames(1);
    }
    manager.queueTouchUpAt(0, points.back());
    frames(1);
}
