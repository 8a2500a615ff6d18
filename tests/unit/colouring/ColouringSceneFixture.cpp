/*
 * Drives colouring scenes from a test: it prepares a bundle on disk, feeds touches to the shared
 * SceneManager and reads back sounds and pixels. The touch helpers queue events and then run a
 * frame, so a test can look at the result as soon as they return. The pixel helpers rely on the
 * frame size the SceneManager holds at the time of the call.
 */
#include "ColouringSceneFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/bundles/MediaBundles.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"

// Copying over existing files puts the source text back first, so edits from an earlier install do
// not pile up. A failed edit returns early, before the bundle is recorded.
void ColouringSceneFixture::installBundle(const std::vector<Edit>& edits) {
    namespace fs = std::filesystem;
    const fs::path to = trel_test::bundlePaths().bundlePath("PARK_COLORS");
    fs::create_directories(to);
    fs::copy(TREL_SOURCE_DIR "/content/PARK_COLORS", to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Each edit reads the file again, so a later edit of the same file sees the result of the
    // earlier ones.
    for (const Edit& edit : edits) {
        const fs::path file = to / edit.file;
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string s = text.str();
        const size_t at = s.find(edit.from);
        // A file that cannot be opened reads as empty text and fails here as well.
        ASSERT_NE(at, std::string::npos) << edit.from << " not in " << edit.file;
        s.replace(at, edit.from.size(), edit.to);
        std::ofstream(file, std::ios::trunc) << s;
    }
    addBundle("PARK_COLORS", "park", "Colours Park", true);
}

// Renames ids instead of deleting elements: paintCan2 to paintCan11 also become groups, while
// template3 to template5 keep their element. The closing quote in each pattern stops an id from
// matching a longer one. All 13 edits must find their text, or installBundle fails.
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

// The length check comes first because the subtraction would wrap for a name shorter than the
// suffix.
int ColouringSceneFixture::effectsEndingWith(const std::string& suffix) {
    int count = 0;
    for (const engine::AudioCall& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayEffect && call.file.size() >= suffix.size() &&
            call.file.compare(call.file.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    return count;
}

// Needs at least one point. Points A, B, C give down at A, move to B and up at C; the last point
// arrives only with the lift.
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

void ColouringSceneFixture::fingers(const std::vector<std::vector<engine::Vec2>>& strokes) {
    auto& manager = engine::SceneManager::getInstance();
    size_t longest = 0;
    for (size_t id = 0; id < strokes.size(); ++id) {
        manager.queueTouchDownAt(static_cast<int>(id), strokes[id].front());
        longest = std::max(longest, strokes[id].size());
    }
    frames(1);
    // A finger with a shorter stroke rests at its last move until all lift. With strokes of 4 and
    // 2 points, the second finger makes no move.
    for (size_t step = 1; step + 1 < longest; ++step) {
        for (size_t id = 0; id < strokes.size(); ++id)
            if (step + 1 < strokes[id].size())
                manager.queueTouchMoveAt(static_cast<int>(id), strokes[id][step]);
        frames(1);
    }
    for (size_t id = 0; id < strokes.size(); ++id)
        manager.queueTouchUpAt(static_cast<int>(id), strokes[id].back());
    frames(1);
}

void ColouringSceneFixture::down(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchDownAt(id, at);
    frames(1);
}

void ColouringSceneFixture::move(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchMoveAt(id, at);
    frames(1);
}

void ColouringSceneFixture::up(int id, engine::Vec2 at) {
    engine::SceneManager::getInstance().queueTouchUpAt(id, at);
    frames(1);
}

void ColouringSceneFixture::backgroundAndBack(bool loseSurface,
                                              const std::function<void()>& whileAway) {
    engine::HeadlessHost& host = headlessHost();
    host.enterBackground();
    // Runs with or without a lost surface; an empty function is skipped because calling it would
    // throw.
    if (whileAway) whileAway();
    if (loseSurface) host.surfaceRecreated();
    host.enterForeground();
    frames(2);
}

std::vector<uint8_t> ColouringSceneFixture::lastFrame() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    return renderer ? renderer->readPixels() : std::vector<uint8_t>{};
}

// One scale, taken from the heights, serves both axes. With a 2048 × 1536 frame and a visible
// height of 768 it is 2, so point (10, 5) is column 20, row 10, at byte 82000. An empty frame
// gives zeros.
std::array<uint8_t, 4> ColouringSceneFixture::framePixel(const std::vector<uint8_t>& frame,
                                                         engine::Vec2 at) {
    const auto& manager = engine::SceneManager::getInstance();
    const float perUnit = manager.getFrameSize().height / manager.getVisibleSize().height;
    const auto width = static_cast<size_t>(manager.getFrameSize().width);
    const size_t index =
        (static_cast<size_t>(at.y * perUnit) * width + static_cast<size_t>(at.x * perUnit)) * 4;
    if (index + 4 > frame.size()) return {0, 0, 0, 0};
    return {frame[index], frame[index + 1], frame[index + 2], frame[index + 3]};
}

ColouringSceneFixture::FrameSize::FrameSize(int width, int height) {
    engine::SceneManager::getInstance().setFrameSize(
        engine::Size(static_cast<float>(width), static_cast<float>(height)));
    if (engine::Renderer* renderer = engine::Renderer::getInstance())
        renderer->resizeFrame(width, height);
}

// Runs even when a failed assertion leaves the test early. It sets the fixed default, not the size
// found before.
ColouringSceneFixture::FrameSize::~FrameSize() {
    engine::SceneManager::getInstance().setFrameSize(engine::Size(1024.0f, 768.0f));
    if (engine::Renderer* renderer = engine::Renderer::getInstance())
        renderer->resizeFrame(1024, 768);
}
