/*
 * Drives the app from script text. runScriptText takes the text line by line, drops what follows a
 * '#', and hands a line with a ';' to runChord and any other to runCommand. These queue input at
 * the SceneManager and step frames so that the app handles it, or act on the host directly. A line
 * that fails comes back with an error text, which runScriptText joins with the script's name and
 * line number, stores and prints. During a script, time moves only when a command steps frames.
 */
#include "engine/host/HeadlessHost.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"

namespace engine {

namespace {

constexpr float FRAME = 1.f / 60.f;
constexpr int FRAMES_PER_SECOND = 60;
constexpr int EXPECT_SCENE_LIMIT = 10 * FRAMES_PER_SECOND;  // frames waited for a transition
constexpr float DEFAULT_DRAG_SECONDS = 0.5f;

/// Depth-first in drawing order; only nodes whose ancestors (within `node`) are visible.
Node* findVisibleByName(Node* node, const std::string& name) {
    // Visibility is tested before the name, so a hidden node ends the search of its whole subtree,
    // even when it or a descendant has the name. A node wins over its own children.
    if (!node->isVisible()) return nullptr;
    if (node->getName() == name) return node;
    for (Node* child : node->getChildren())
        if (Node* found = findVisibleByName(child, name)) return found;
    return nullptr;
}

// The whole text must be a number: "12x" leaves end on the 'x' and fails. Empty text needs its own
// test, since there end already points at the terminator. isfinite refuses "inf", "nan" and values
// too large for a float.
bool parseFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

/// The words of a line without its comment.
std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

constexpr long MAX_FRAMES = 1000000000L;  // most frames one command may ask for

// Takes 0 to MAX_FRAMES, for finger ids as well as frame counts. For a number too big for a long,
// strtol gives the largest long, which is above the limit too, so it is refused before the
// narrowing to int.
bool parseInt(const std::string& text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != '\0' || v < 0 || v > MAX_FRAMES) return false;
    out = int(v);
    return true;
}

/// A duration: no more frames than `frames N` may ask for, whose count then fits an int (a
/// larger one used to wrap around to some other number of frames).
bool parseSeconds(const std::string& text, float& out) {
    // The product is taken in double, as a float cannot hold such counts exactly: 16666666 s gives
    // 999999960 frames and passes, 16666667 s gives 1000000020 and fails.
    return parseFloat(text, out) && out >= 0.f && double(out) * FRAMES_PER_SECOND <= double(MAX_FRAMES);
}

}  // namespace

struct HeadlessHost::Impl {
    std::string lastError;

    /// One command of a script; false with `error` set when it is malformed or fails.
    bool runCommand(HeadlessHost& host, const std::vector<std::string>& words, bool& quit,
                    std::string& error);
    /// Several finger events (`down|move|up ID X Y` each) queued together, then one frame.
    bool runChord(HeadlessHost& host, const std::string& command, std::string& error);
};

HeadlessHost::HeadlessHost(std::unique_ptr<Renderer> renderer, std::unique_ptr<Impl> impl)
    : Host(std::move(renderer)), _impl(std::move(impl)) {}

HeadlessHost::~HeadlessHost() = default;

std::unique_ptr<HeadlessHost> HeadlessHost::create(const Options& options) {
    std::unique_ptr<Renderer> renderer =
        Renderer::createHeadless(options.width, options.height, options.backend);
    // The renderer comes first, so a failure returns before the audio engine is switched to its
    // virtual backend.
    if (!renderer) return nullptr;
    AudioEngine::getInstance().useVirtualBackend();
    return std::unique_ptr<HeadlessHost>(
        new HeadlessHost(std::move(renderer), std::make_unique<Impl>()));
}

float HeadlessHost::nextFrameDelta() {
    return FRAME;
}

// Calls stepFrame directly, without run's loop, so a quit request does not cut the count short.
// Zero or a negative count does nothing.
void HeadlessHost::stepFrames(int count) {
    for (int i = 0; i < count; ++i) stepFrame(FRAME);
}

void HeadlessHost::advance(double seconds) {
    // 0.5 s gives 30 frames and 0.02 s (1.2 frames) gives 1, but a time under half a frame, such
    // as 0.005 s (0.3), steps none.
    stepFrames(int(std::lround(seconds * FRAMES_PER_SECOND)));
}

const std::string& HeadlessHost::getLastError() const {
    return _impl->lastError;
}

const char* HeadlessHost::scriptHelp() {
    return "Script commands (trel --headless --script FILE), one per line; '#' starts a comment,\n"
           "blank lines are skipped. Coordinates are design units (the visible area is 768\n"
           "high, its width follows the aspect ratio) with the origin at the bottom left of the\n"
           "visible area and y running up. Time is virtual: every frame is exactly 1/60 s.\n"
           "  wait SECONDS            frames for that many seconds (rounded to whole frames)\n"
           "  frames N                N frames\n"
           "  tap X Y                 finger 0 down, one frame, up, one frame\n"
           "  tap @NAME               the same at the centre of the first visible node named\n"
           "                          NAME in the running scene (layouts name nodes by id)\n"
           "  down|move|up ID X Y     one event of finger ID, then one frame\n"
           "  EVENT ; EVENT ; ...     several finger events (down|move|up ID X Y each) in the\n"
           "                          same frame, then one frame: a chord, e.g.\n"
           "                          down 0 100 200 ; down 1 300 200 ; down 2 500 200\n"
           "  drag X1 Y1 X2 Y2 [S]    finger 0 down at the first point, moved to the second\n"
           "                          over S seconds (default 0.5), one move a frame, then up\n"
           "  key back                back key pressed, one frame, released, one frame\n"
           "  background              the app goes to the background\n"
           "  foreground              the app comes back to the foreground\n"
           "  screenshot FILE         saves the last frame (PNG or JPEG by the extension)\n"
           "  memory LABEL            prints 'memory LABEL rss=N peak=N heap=N' (KiB: the\n"
           "                          process's resident memory now and at its highest so\n"
           "                          far, and what it holds from the allocator now)\n"
           "  expect scene NAME       the running scene is NAME, checked once no transition\n"
           "                          runs (frames are stepped while one runs, at most 10 s)\n"
           "  quit                    ends the script successfully\n"
           "A malformed line or a failed expect ends the run with a message naming the line\n"
           "and a non-zero exit status.\n";
}

int HeadlessHost::runScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        _impl->lastError = "script " + path + ": cannot be read";
        std::fprintf(stderr, "%s\n", _impl->lastError.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    return runScriptText(text.str(), path);
}

// Runs until the text ends, a line fails or quit is met; what earlier lines did to the app stays
// done. lastError is cleared first, so after a result of 0 it is empty.
int HeadlessHost::runScriptText(const std::string& text, const std::string& name) {
    _impl->lastError.clear();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line. Blank and comment-only
        // lines are skipped but still counted, so the number matches the file.
        const std::string command = line.substr(0, line.find('#'));
        const std::vector<std::string> w = splitWords(command);
        if (w.empty()) continue;
        bool quit = false;
        std::string error;
        const bool ok = command.find(';') != std::string::npos
                            ? _impl->runChord(*this, command, error)
                            : _impl->runCommand(*this, w, quit, error);
        if (!ok) {
            // A third line reading jump 1 in a.txt is reported as a.txt:3: unknown command 'jump'
            // ("jump 1").
            _impl->lastError = name + ":" + std::to_string(number) + ": " + error + " (\"" +
                               command.substr(command.find_first_not_of(" \t")) + "\")";
            std::fprintf(stderr, "script failed: %s\n", _impl->lastError.c_str());
            return 1;
        }
        if (quit) break;
    }
    return 0;
}

namespace {

/// The process's resident memory now and its high-water mark, in KiB (0 where the system
/// does not tell).
std::pair<long, long> residentKiB() {
    // A line looks like "VmRSS:  5120 kB": both labels are 6 characters long, and atol skips the
    // blanks after them and stops at the unit. If the file cannot be opened, both values stay 0.
    std::ifstream status("/proc/self/status");
    long rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    }
    return {rss, peak};
}

/// Bytes the program holds from the allocator now, in KiB: beside the resident size it tells
/// memory kept by the program from memory the allocator keeps for it.
long heapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts ordinary blocks in use and hblkhd the large ones mapped separately, so
    // neither alone is the total. The sum is in bytes: 3145728 + 1048576 gives 4096 KiB.
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

/// One `down|move|up ID X Y` finger event of a script.
struct FingerEvent {
    std::string phase;
    int id = 0;
    Vec2 at;

    /// False when the words are not such an event.
    bool parse(const std::vector<std::string>& w) {
        // The word count is checked before the words are read. After a false the event may be half
        // filled, so callers do not queue it.
        if (w.size() != 4 || (w[0] != "down" && w[0] != "move" && w[0] != "up")) return false;
        phase = w[0];
        return parseInt(w[1], id) && parseFloat(w[2], at.x) && parseFloat(w[3], at.y);
    }
    // Needs a successful parse, since a phase other than down or move is queued as an up. The At
    // calls take the script's design units, where Host's touch methods take pixels.
    void queue() const {
        SceneManager& sm = SceneManager::getInstance();
        if (phase == "down")
            sm.queueTouchDownAt(id, at);
        else if (phase == "move")
            sm.queueTouchMoveAt(id, at);
        else
            sm.queueTouchUpAt(id, at);
    }
};

}  // namespace

bool HeadlessHost::Impl::runChord(HeadlessHost& host, const std::string& command,
                                  std::string& error) {
    // Parsed whole before anything is queued, so a bad part leaves no finger half down.
    std::vector<FingerEvent> events;
    for (size_t start = 0;;) {
        const size_t end = command.find(';', start);
        // For the last part end is npos, and substr cuts the huge length to what is left. An empty
        // part has no words and fails, so a ';' at the end of the line is an error.
        if (!events.emplace_back().parse(splitWords(command.substr(start, end - start)))) {
            error = "expected finger events joined by ' ; ' (down|move|up ID X Y ; ...)";
            return false;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const FingerEvent& e : events) e.queue();
    host.stepFrames(1);
    return true;
}

// Each command checks its words before it acts, so a malformed line changes nothing. The caller
// guarantees at least one word.
bool HeadlessHost::Impl::runCommand(HeadlessHost& host, const std::vector<std::string>& w,
                                    bool& quit, std::string& error) {
    SceneManager& sm = SceneManager::getInstance();
    const std::string& op = w[0];
    auto wrongArguments = [&](const char* usage) {
        error = std::string("expected ") + usage;
        return false;
    };
    // Reads two words without checking that they exist, so the size tests must stand before it in
    // each condition.
    auto point = [&](size_t at, Vec2& out) {
        return parseFloat(w[at], out.x) && parseFloat(w[at + 1], out.y);
    };

    if (op == "wait") {
        float seconds;
        if (w.size() != 2 || !parseSeconds(w[1], seconds)) return wrongArguments("wait SECONDS");
        host.advance(seconds);
    } else if (op == "frames") {
        int n;
        if (w.size() != 2 || !parseInt(w[1], n)) return wrongArguments("frames N");
        host.stepFrames(n);
    } else if (op == "tap") {
        Vec2 at;
        if (w.size() == 2 && w[1].size() > 1 && w[1][0] == '@') {
            Scene* running = sm.getRunningScene();
            Node* node = running ? findVisibleByName(running, w[1].substr(1)) : nullptr;
            if (!node) {
                error = "no visible node named '" + w[1].substr(1) + "' in the running scene";
                return false;
            }
            // Worked out once, before the frames, so the finger goes up where it went down even if
            // the node moves. A 200 by 100 node is tapped at its local (100, 50).
            const Size s = node->getContentSize();
            at = node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
        } else if (w.size() != 3 || !point(1, at)) {
            return wrongArguments("tap X Y or tap @NAME");
        }
        sm.queueTouchDownAt(0, at);
        host.stepFrames(1);
        sm.queueTouchUpAt(0, at);
        host.stepFrames(1);
    } else if (op == "down" || op == "move" || op == "up") {
        FingerEvent e;
        if (!e.parse(w)) return wrongArguments("down|move|up ID X Y");
        e.queue();
        host.stepFrames(1);
    } else if (op == "drag") {
        Vec2 from, to;
        float seconds = DEFAULT_DRAG_SECONDS;
        if ((w.size() != 5 && w.size() != 6) || !point(1, from) || !point(3, to) ||
            (w.size() == 6 && !parseSeconds(w[5], seconds)))
            return wrongArguments("drag X1 Y1 X2 Y2 [SECONDS]");
        // At least one move, as with 0 steps the finger would reach its end point only when
        // lifted. The default 0.5 s gives 30 steps: from x = 0 to 300 that is 10 units a frame.
        const int steps = std::max(1, int(std::lround(seconds * FRAMES_PER_SECOND)));
        sm.queueTouchDownAt(0, from);
        host.stepFrames(1);
        for (int i = 1; i <= steps; ++i) {
            sm.queueTouchMoveAt(0, from + (to - from) * (float(i) / float(steps)));
            host.stepFrames(1);
        }
        sm.queueTouchUpAt(0, to);
        host.stepFrames(1);
    } else if (op == "key") {
        if (w.size() != 2 || w[1] != "back") return wrongArguments("key back");
        sm.queueKey(KeyCode::Back, true);
        host.stepFrames(1);
        sm.queueKey(KeyCode::Back, false);
        host.stepFrames(1);
    } else if (op == "background" || op == "foreground") {
        if (w.size() != 1) return wrongArguments(op == "background" ? "background" : "foreground");
        if (op == "background")
            host.enterBackground();
        else
            host.enterForeground();
    } else if (op == "screenshot") {
        if (w.size() != 2) return wrongArguments("screenshot FILE");
        if (!host.getRenderer().saveFrame(w[1])) {
            error = "cannot save the screenshot " + w[1];
            return false;
        }
        ENGINE_LOGI("HeadlessHost", "screenshot %s", w[1].c_str());
    } else if (op == "memory") {
        if (w.size() != 2) return wrongArguments("memory LABEL");
        const auto [rss, peak] = residentKiB();
        std::printf("memory %s rss=%ld peak=%ld heap=%ld\n", w[1].c_str(), rss, peak,
                    heapInUseKiB());
        std::fflush(stdout);
    } else if (op == "expect") {
        if (w.size() != 3 || w[1] != "scene") return wrongArguments("expect scene NAME");
        // During a transition the running scene is the TransitionScene itself, so its name is not
        // the one to compare. With no running scene the cast gives null and the wait ends. The
        // limit is 600 frames.
        for (int i = 0;
             i < EXPECT_SCENE_LIMIT && dynamic_cast<TransitionScene*>(sm.getRunningScene()); ++i)
            host.stepFrames(1);
        Scene* running = sm.getRunningScene();
        // The loop also ends at the limit, so the cast is repeated to tell that from a finished
        // transition.
        if (dynamic_cast<TransitionScene*>(running)) {
            error = "a transition still runs after 10 s";
            return false;
        }
        const std::string actual = running ? running->getName() : "";
        if (actual != w[2]) {
            error = "expected scene '" + w[2] + "', the running scene is '" +
                    (running ? actual : std::string("(none)")) + "'";
            return false;
        }
    } else if (op == "quit") {
        if (w.size() != 1) return wrongArguments("quit");
        // Only sets the flag; runScriptText then stops reading lines and returns 0.
        quit = true;
    } else {
        error = "unknown command '" + op + "'";
        return false;
    }
    return true;
}

}  // namespace engine
