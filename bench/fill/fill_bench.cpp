// fill_bench: the painting game's flood fill beside OpenCV's floodFill, and the canvas upload.
//
// The pages: screen-sized white pictures with black lines (hard edges, so the classification
// and the 3-channel picture agree pixel for pixel), the fill starting in the largest area a
// child can tap:
//   rings     rings, boxes and bars; the fill runs round them through the paper;
//   maze      a maze of corridors, every one reached from the corner: many short runs;
//   spiral    one thick wall wound round and round: a long, narrow way;
//   linked    rings and boxes whose insides are joined to the paper by links (the painting
//             game's non-adjacent neighbours), so one fill covers them all; OpenCV, which
//             has no links, fills each joined area from its own seed and is timed for all.
// Per page and size (1024 × 768, 2048 × 1536, 2732 × 2048) and in one run, alternating
// (ABAB…, 15 pairs):
//   ours      FloodFill: the whole fill, from start to the last slice, colours written;
//   cv_gray   cv::floodFill, 4-connected, fixed range 0, on the one-byte classification image
//             (fillable 255, line 0) — the anchor of the ratio;
//   cv_rgb    cv::floodFill on the 3-channel picture, same seed and range;
//   literal   the pixel steps as first written (a queue of points, a look at the clock per
//             pixel, a map look-up per pixel), 3 runs: a reference, not part of the ratio.
// All four must paint exactly the same pixels. Per size, the canvas upload: a frame that
// takes the whole buffer into the canvas texture (Texture2D::update, as the painting screen
// does when every row changed) and draws it, against a frame that draws the texture as it is
// (one full-screen copy), both waited for.
//
// One line per page and size, ending in ratio=R: ours' throughput ÷ cv_gray's (medians).
//
// Then per size the first tap's classification: FloodFill::classify (marks and state plane
// from the read-back page) beside a plain one-pass threshold of the same page (each pixel's
// squared distance from white against the same bounds, one byte out per pixel), alternating,
// 15 pairs; its line ends in ratio=R: classify's median time ÷ the threshold's.
//
// Times in ms. The benchmark is a check too: when any method paints other pixels than the
// others (same=NO), or the classification disagrees with the threshold, it ends with status 1.

#include <opencv2/imgproc.hpp>

#include <sys/time.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <vector>

#include "Classes/games/colouring/FloodFill.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr int PAIRS = 15;
constexpr int LITERAL_RUNS = 3;
constexpr int UPLOAD_FRAMES = 20;
const uint8_t PAINT[3] = {255, 59, 48};

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Stats {
    std::vector<double> ms;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2.0;
    }
};

/// A page: RGBA rows bottom first, where its fill starts, and its links (buffer pixels).
struct Page {
    std::vector<uint8_t> px;
    point seed;
    NeighbourMap links;
};

/// Draws black into a white page, in design units (768 high, y up from the bottom).
struct Drawing {
    int w, h;
    float u;  // design units → pixels
    std::vector<uint8_t> px;
    Drawing(int width, int height)
        : w(width), h(height), u(float(height) / 768.0f), px(size_t(w) * h * 4, 255) {}
    void black(int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = 0;
    }
    void ring(float cx, float cy, float r, float t) {
        for (int y = int((cy - r - t) * u); y <= int((cy + r + t) * u); ++y)
            for (int x = int((cx - r - t) * u); x <= int((cx + r + t) * u); ++x) {
                const float d = std::hypot(x / u - cx, y / u - cy);
                if (std::abs(d - r) <= t / 2) black(x, y);
            }
    }
    void box(float x0, float y0, float x1, float y1) {
        for (int y = int(y0 * u); y < int(y1 * u); ++y)
            for (int x = int(x0 * u); x < int(x1 * u); ++x) black(x, y);
    }
    point at(float x, float y) const { return point{int(x * u), int(y * u)}; }
};

Page ringsPage(int w, int h) {
    Drawing d(w, h);
    for (int i = 0; i < 6; ++i) d.ring(180.0f + i * 130.0f, 420.0f + (i % 2) * 120.0f, 55.0f, 7.0f);
    d.ring(512.0f, 300.0f, 160.0f, 7.0f);
    for (int i = 0; i < 8; ++i) d.box(100.0f + i * 110.0f, 150.0f, 130.0f + i * 110.0f, 220.0f);
    d.box(60.0f, 650.0f, 960.0f, 657.0f);  // a bar the fill must go round
    return Page{std::move(d.px), point{w / 20, h / 20}, {}};
}

Page mazePage(int w, int h) {
    // A maze carved by a depth-first walk (a fixed seed) on a grid of 24-unit cells with
    // 4-unit walls: every corridor joins the corner's.
    Drawing d(w, h);
    const float cell = 24.0f, wall = 4.0f;
    const int cols = int(float(w) / d.u / cell), rows = int(768.0f / cell);
    d.box(0.0f, 0.0f, float(w) / d.u, 768.0f);  // all wall, then the corridors
    std::vector<uint8_t> seen(size_t(cols) * rows, 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    uint32_t random = 12345;
    auto open = [&](float x0, float y0, float x1, float y1) {
        for (int y = int(y0 * d.u); y < int(y1 * d.u); ++y)
            for (int x = int(x0 * d.u); x < int(x1 * d.u); ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                uint8_t* p = &d.px[(size_t(y) * w + x) * 4];
                p[0] = p[1] = p[2] = 255;
            }
    };
    auto room = [&](int c, int r) {
        open(c * cell + wall, r * cell + wall, (c + 1) * cell, (r + 1) * cell);
    };
    room(0, 0);
    while (!stack.empty()) {
        const auto [c, r] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (const auto& [dc, dr] :
             {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int nc = c + dc, nr = r + dr;
            if (nc >= 0 && nr >= 0 && nc < cols && nr < rows && !seen[size_t(nr) * cols + nc])
                next.emplace_back(nc, nr);
        }
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        random = random * 1103515245u + 12345u;
        const auto [nc, nr] = next[(random >> 16) % next.size()];
        seen[size_t(nr) * cols + nc] = 1;
        room(nc, nr);
        // The wall between the two cells goes.
        open(std::min(c, nc) * cell + wall, std::min(r, nr) * cell + wall,
             (std::max(c, nc) + 1) * cell, (std::max(r, nr) + 1) * cell);
        stack.emplace_back(nc, nr);
    }
    return Page{std::move(d.px), d.at(cell / 2 + wall / 2, cell / 2 + wall / 2), {}};
}

Page spiralPage(int w, int h) {
    // A wall 6 units thick wound from the centre outwards, 30 units between its turns.
    Drawing d(w, h);
    const float cx = float(w) / d.u / 2, cy = 384.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x / d.u - cx, dy = y / d.u - cy;
            const float r = std::hypot(dx, dy);
            if (r < 12.0f || r > 370.0f) continue;
            const float turn = (r - std::atan2(dy, dx) / (2.0f * 3.14159265f) * 30.0f) / 30.0f;
            if (std::abs(turn - std::round(turn)) * 30.0f < 3.0f) d.black(x, y);
        }
    return Page{std::move(d.px), point{w / 20, h / 20}, {}};
}

Page linkedPage(int w, int h) {
    // Rings and boxes with closed insides; links from the paper into each of them.
    Drawing d(w, h);
    Page page{{}, point{w / 20, h / 20}, {}};
    for (int i = 0; i < 6; ++i) {
        const float cx = 180.0f + i * 130.0f, cy = 420.0f + (i % 2) * 120.0f;
        d.ring(cx, cy, 55.0f, 7.0f);
        page.links[d.at(cx - 75.0f, cy)] = d.at(cx, cy);
    }
    for (int i = 0; i < 8; ++i) {
        const float x0 = 100.0f + i * 110.0f;
        d.box(x0, 150.0f, x0 + 60.0f, 154.0f);
        d.box(x0, 216.0f, x0 + 60.0f, 220.0f);
        d.box(x0, 150.0f, x0 + 4.0f, 220.0f);
        d.box(x0 + 56.0f, 150.0f, x0 + 60.0f, 220.0f);
        page.links[d.at(x0 + 30.0f, 130.0f)] = d.at(x0 + 30.0f, 185.0f);
    }
    page.px = std::move(d.px);
    return page;
}

struct PageKind {
    const char* name;
    Page (*make)(int, int);
};
const PageKind PAGES[] = {
    {"rings", ringsPage}, {"maze", mazePage}, {"spiral", spiralPage}, {"linked", linkedPage}};

/// The pixel steps as first written: a queue of points, a clock look and a link look-up per
/// pixel, the colour compared per neighbour.
struct Literal {
    int w, h;
    uint8_t* px;
    std::queue<point> fillQueue;
    std::map<point, point> links;
    static long ms() {
        timeval tv;
        gettimeofday(&tv, nullptr);
        return tv.tv_sec * 1000L + tv.tv_usec / 1000L;
    }
    bool border(int x, int y) const {
        if (x < 0 || x >= w || y < 0 || y >= h) return true;
        const uint8_t m = px[(size_t(y) * w + x) * 4 + 3];
        return !(m == 254 || m == 128);
    }
    bool painted(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return p[0] == PAINT[0] && p[1] == PAINT[1] && p[2] == PAINT[2];
    }
    void addPoint(int x, int y) {
        if (border(x, y) || painted(x, y)) return;
        fillQueue.push(point{x, y});
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = PAINT[0], p[1] = PAINT[1], p[2] = PAINT[2];
    }
    void fill(int x, int y) {
        addPoint(x, y);
        const long t0 = ms();
        long now = t0;
        while (!fillQueue.empty() && now - t0 < 1000000) {
            const point p = fillQueue.front();
            fillQueue.pop();
            addPoint(p.x - 1, p.y);
            addPoint(p.x + 1, p.y);
            addPoint(p.x, p.y - 1);
            addPoint(p.x, p.y + 1);
            const auto link = links.find(p);
            if (link != links.end()) addPoint(link->second.x, link->second.y);
            now = ms();
        }
    }
};

/// One mask per method: 1 where the fill painted.
using Mask = std::vector<uint8_t>;

Mask maskOfRgba(const uint8_t* px, size_t n) {
    Mask m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = px[i * 4] == PAINT[0] && px[i * 4 + 1] == PAINT[1] && px[i * 4 + 2] == PAINT[2];
    return m;
}

/// One page at one size; false when the methods disagree.
bool measurePage(const PageKind& kind, int w, int h) {
    const Page pageData = kind.make(w, h);
    const std::vector<uint8_t>& page = pageData.px;
    const size_t n = size_t(w) * h;
    const int sx = pageData.seed.x, sy = pageData.seed.y;

    FloodFill fill;
    fill.init(w, h, 1);
    fill.setLinks(&pageData.links);
    auto resetOurs = [&] {
        std::memcpy(fill.pixels(), page.data(), page.size());
        fill.classify();
        fill.setColor(PAINT[0], PAINT[1], PAINT[2]);
    };
    resetOurs();
    // OpenCV has no links: every area a link leads into gets its own seed (the link's end).
    std::vector<cv::Point> seeds{cv::Point(sx, sy)};
    for (const auto& link : pageData.links) seeds.emplace_back(link.second.x, link.second.y);
    const cv::Mat grayPristine(h, w, CV_8UC1);
    cv::Mat rgbPristine(h, w, CV_8UC3);
    {
        cv::Mat g = grayPristine;
        for (size_t i = 0; i < n; ++i) {
            g.data[i] = fill.pixels()[i * 4 + 3] == FloodFill::MARK_PAPER ||
                                fill.pixels()[i * 4 + 3] == FloodFill::MARK_NEAR_WHITE
                            ? 255
                            : 0;
            for (int c = 0; c < 3; ++c) rgbPristine.data[i * 3 + c] = page[i * 4 + c];
        }
    }
    cv::Mat gray, rgb;
    Stats ours, cvGray, cvRgb, literal, firstSlice;
    Mask oursMask, grayMask, rgbMask, literalMask;
    size_t filled = 0;
    for (int pair = 0; pair < PAIRS; ++pair) {
        resetOurs();
        double t0 = nowMs();
        fill.start(sx, sy);
        const bool more = fill.incrementalFill(100);
        const double slice = nowMs() - t0;
        while (fill.incrementalFill(50)) {
        }
        ours.ms.push_back(nowMs() - t0);
        firstSlice.ms.push_back(more ? 1e9 : slice);
        filled = fill.queuedCount();

        grayPristine.copyTo(gray);
        t0 = nowMs();
        for (const cv::Point& seed : seeds)
            cv::floodFill(gray, seed, cv::Scalar(128), nullptr, cv::Scalar(0), cv::Scalar(0),
                          4 | cv::FLOODFILL_FIXED_RANGE);
        cvGray.ms.push_back(nowMs() - t0);

        rgbPristine.copyTo(rgb);
        t0 = nowMs();
        for (const cv::Point& seed : seeds)
            cv::floodFill(rgb, seed, cv::Scalar(PAINT[0], PAINT[1], PAINT[2]), nullptr,
                          cv::Scalar(0, 0, 0), cv::Scalar(0, 0, 0), 4 | cv::FLOODFILL_FIXED_RANGE);
        cvRgb.ms.push_back(nowMs() - t0);
    }
    oursMask = maskOfRgba(fill.pixels(), n);
    grayMask.resize(n);
    rgbMask.resize(n);
    for (size_t i = 0; i < n; ++i) {
        grayMask[i] = gray.data[i] == 128;
        rgbMask[i] = rgb.data[i * 3] == PAINT[0] && rgb.data[i * 3 + 1] == PAINT[1] &&
                     rgb.data[i * 3 + 2] == PAINT[2];
    }
    std::vector<uint8_t> literalPixels;
    for (int run = 0; run < LITERAL_RUNS; ++run) {
        resetOurs();
        literalPixels.assign(fill.pixels(), fill.pixels() + fill.pixelsSize());
        Literal ref{w, h, literalPixels.data(), {}, pageData.links};
        const double t0 = nowMs();
        ref.fill(sx, sy);
        literal.ms.push_back(nowMs() - t0);
    }
    literalMask = maskOfRgba(literalPixels.data(), n);
    const bool same = oursMask == grayMask && grayMask == rgbMask && rgbMask == literalMask;

    const double ratio = cvGray.median() / ours.median();
    std::printf(
        "fill %s %dx%d pixels=%zu same=%s ours min=%.2f med=%.2f cv_gray min=%.2f med=%.2f "
        "cv_rgb min=%.2f med=%.2f literal min=%.1f med=%.1f first_slice_ms=%s ratio=%.2f\n",
        kind.name, w, h, filled, same ? "yes" : "NO", ours.min(), ours.median(), cvGray.min(),
        cvGray.median(), cvRgb.min(), cvRgb.median(), literal.min(), literal.median(),
        firstSlice.median() < 1e8 ? std::to_string(firstSlice.median()).c_str() : "over", ratio);
    std::fflush(stdout);
    return same;
}

/// The plain one-pass threshold: each pixel's class (254 paper, 128 near white, 0 line).
void threshold(const uint8_t* rgba, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int r = 255 - rgba[i * 4], g = 255 - rgba[i * 4 + 1], b = 255 - rgba[i * 4 + 2];
        const int d = r * r + g * g + b * b;
        out[i] = d == 0 ? 254 : d <= FloodFill::NEAR_WHITE_LIMIT ? 128 : 0;
    }
}

/// The classification of the rings page (with a soft edge: every line drawn with a grey rim)
/// beside the threshold; false when the two disagree.
bool measureClassify(int w, int h) {
    std::vector<uint8_t> page = ringsPage(w, h).px;
    // Grey rims round the lines, the anti-aliased edges of a real page (every shade).
    for (size_t i = 0; i + 1 < size_t(w) * h; ++i)
        if (page[i * 4] == 0 && page[(i + 1) * 4] == 255)
            for (int c = 0; c < 3; ++c) page[(i + 1) * 4 + c] = uint8_t(200 + (i % 56));
    const size_t n = size_t(w) * h;
    FloodFill fill;
    fill.init(w, h, 1);
    std::vector<uint8_t> classes(n);
    Stats ours, plain;
    for (int pair = 0; pair < PAIRS; ++pair) {
        std::memcpy(fill.pixels(), page.data(), page.size());
        double t0 = nowMs();
        fill.classify();
        ours.ms.push_back(nowMs() - t0);
        t0 = nowMs();
        threshold(page.data(), classes.data(), n);
        plain.ms.push_back(nowMs() - t0);
    }
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
        const uint8_t mark = fill.pixels()[i * 4 + 3];
        same = classes[i] == 0 ? mark == 255 : mark == classes[i];
    }
    std::printf(
        "classify %dx%d same=%s ours min=%.2f med=%.2f threshold min=%.2f med=%.2f ratio=%.2f\n", w,
        h, same ? "yes" : "NO", ours.min(), ours.median(), plain.min(), plain.median(),
        ours.median() / plain.median());
    std::fflush(stdout);
    return same;
}

/// The canvas upload: the whole buffer into the canvas texture and a frame drawing it,
/// against a frame drawing the texture as it is.
void measureUpload(int w, int h) {
    const std::vector<uint8_t> page = ringsPage(w, h).px;
    auto renderer = engine::Renderer::createHeadless(w, h);
    if (!renderer) return;
    engine::SceneManager::getInstance().setDesignHeight(768.0f);
    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    engine::Texture2D* texture = engine::Texture2D::createWithData(page.data(), w, h);
    engine::Sprite* canvas = engine::Sprite::createWithTexture(texture);
    canvas->setPosition(visible.width / 2, visible.height / 2);
    canvas->setScale(visible.width / float(w), -visible.height / float(h));
    scene->addChild(canvas);
    renderer->renderFrame(scene);
    renderer->finish();
    Stats upload, copy;
    for (int i = 0; i < UPLOAD_FRAMES; ++i) {
        double t0 = nowMs();
        texture->update(page.data(), engine::Rect(0.0f, 0.0f, float(w), float(h)));
        renderer->renderFrame(scene);
        renderer->finish();
        upload.ms.push_back(nowMs() - t0);
        engine::AutoreleasePool::getInstance().clear();
        t0 = nowMs();
        renderer->renderFrame(scene);
        renderer->finish();
        copy.ms.push_back(nowMs() - t0);
    }
    scene->removeAllChildren();
    engine::AutoreleasePool::getInstance().clear();
    std::printf("upload %dx%d upload min=%.2f med=%.2f copy min=%.2f med=%.2f ratio=%.2f\n", w, h,
                upload.min(), upload.median(), copy.min(), copy.median(),
                upload.median() / copy.median());
    std::fflush(stdout);
}

}  // namespace

int main() {
    engine::setLogLevel(engine::LogLevel::Warn);
    bool same = true;
    for (const auto& [w, h] :
         {std::pair{1024, 768}, std::pair{2048, 1536}, std::pair{2732, 2048}}) {
        for (const PageKind& kind : PAGES) same = measurePage(kind, w, h) && same;
        same = measureClassify(w, h) && same;
        measureUpload(w, h);
    }
    if (!same) std::fprintf(stderr, "fill_bench: the methods disagree (same=NO)\n");
    return same ? 0 : 1;
}
