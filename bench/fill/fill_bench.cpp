// fill_bench: the painting game's flood fill beside OpenCV's floodFill, and the canvas upload.
//
// The page: a screen-sized white picture with black rings, boxes and bars (hard edges, so the
// classification and the 3-channel picture agree pixel for pixel); the fill starts in the
// paper around them, the largest area a child can tap. Per size (1024 × 768, 2048 × 1536,
// 2732 × 2048) and in one run, alternating (ABAB…, 15 pairs):
//   ours      FloodFill: the whole fill, from start to the last slice, colours written;
//   cv_gray   cv::floodFill, 4-connected, fixed range 0, on the one-byte classification image
//             (fillable 255, line 0) — the anchor of the ratio;
//   cv_rgb    cv::floodFill on the 3-channel picture, same seed and range;
//   literal   the pixel steps as first written (a queue of points, a look at the clock per
//             pixel, a map look-up per pixel), 3 runs: a reference, not part of the ratio.
// All four must paint exactly the same pixels. Then the canvas upload: a frame that takes the
// whole buffer into the canvas texture (Texture2D::update, as the painting screen does when
// every row changed) and draws it, against a frame that draws the texture as it is (one
// full-screen copy), both waited for.
//
// One line per size, ending in ratio=R: ours' throughput ÷ cv_gray's (medians). Times in ms.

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

/// RGBA, rows bottom first: white paper with black shapes, scaled to the size.
std::vector<uint8_t> makePage(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    const float u = float(h) / 768.0f;  // design units → pixels
    auto black = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = 0;
    };
    auto ring = [&](float cx, float cy, float r, float t) {
        for (int y = int((cy - r - t) * u); y <= int((cy + r + t) * u); ++y)
            for (int x = int((cx - r - t) * u); x <= int((cx + r + t) * u); ++x) {
                const float d = std::hypot(x / u - cx, y / u - cy);
                if (std::abs(d - r) <= t / 2) black(x, y);
            }
    };
    auto box = [&](float x0, float y0, float x1, float y1) {
        for (int y = int(y0 * u); y < int(y1 * u); ++y)
            for (int x = int(x0 * u); x < int(x1 * u); ++x) black(x, y);
    };
    for (int i = 0; i < 6; ++i) ring(180.0f + i * 130.0f, 420.0f + (i % 2) * 120.0f, 55.0f, 7.0f);
    ring(512.0f, 300.0f, 160.0f, 7.0f);
    for (int i = 0; i < 8; ++i) box(100.0f + i * 110.0f, 150.0f, 130.0f + i * 110.0f, 220.0f);
    box(60.0f, 650.0f, 960.0f, 657.0f);  // a bar the fill must go round
    for (int i = 0; i < w * h; ++i) px[size_t(i) * 4 + 3] = 255;
    return px;
}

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

void measureSize(int w, int h) {
    const std::vector<uint8_t> page = makePage(w, h);
    const size_t n = size_t(w) * h;
    const int sx = w / 20, sy = h / 20;  // in the paper, bottom-left region

    FloodFill fill;
    fill.init(w, h, 1);
    auto resetOurs = [&] {
        std::memcpy(fill.pixels(), page.data(), page.size());
        fill.classify();
        fill.setColor(PAINT[0], PAINT[1], PAINT[2]);
    };
    resetOurs();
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
        cv::floodFill(gray, cv::Point(sx, sy), cv::Scalar(128), nullptr, cv::Scalar(0),
                      cv::Scalar(0), 4 | cv::FLOODFILL_FIXED_RANGE);
        cvGray.ms.push_back(nowMs() - t0);

        rgbPristine.copyTo(rgb);
        t0 = nowMs();
        cv::floodFill(rgb, cv::Point(sx, sy), cv::Scalar(PAINT[0], PAINT[1], PAINT[2]), nullptr,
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
        Literal ref{w, h, literalPixels.data(), {}, {}};
        const double t0 = nowMs();
        ref.fill(sx, sy);
        literal.ms.push_back(nowMs() - t0);
    }
    literalMask = maskOfRgba(literalPixels.data(), n);
    const bool same = oursMask == grayMask && grayMask == rgbMask && rgbMask == literalMask;

    // The canvas upload: the whole buffer into the canvas texture and a frame drawing it,
    // against a frame drawing the texture as it is.
    double uploadMs = -1.0, copyMs = -1.0;
    if (auto renderer = engine::Renderer::createHeadless(w, h)) {
        engine::SceneManager::getInstance().setDesignHeight(768.0f);
        const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
        engine::RefPtr<engine::Scene> scene = engine::Scene::create();
        engine::Texture2D* texture = engine::Texture2D::createWithData(fill.pixels(), w, h);
        engine::Sprite* canvas = engine::Sprite::createWithTexture(texture);
        canvas->setPosition(visible.width / 2, visible.height / 2);
        canvas->setScale(visible.width / float(w), -visible.height / float(h));
        scene->addChild(canvas);
        renderer->renderFrame(scene);
        renderer->finish();
        Stats upload, copy;
        for (int i = 0; i < UPLOAD_FRAMES; ++i) {
            double t0 = nowMs();
            texture->update(fill.pixels(), engine::Rect(0.0f, 0.0f, float(w), float(h)));
            renderer->renderFrame(scene);
            renderer->finish();
            upload.ms.push_back(nowMs() - t0);
            engine::AutoreleasePool::getInstance().clear();
            t0 = nowMs();
            renderer->renderFrame(scene);
            renderer->finish();
            copy.ms.push_back(nowMs() - t0);
        }
        uploadMs = upload.median();
        copyMs = copy.median();
        scene->removeAllChildren();
        engine::AutoreleasePool::getInstance().clear();
    }

    const double ratio = cvGray.median() / ours.median();
    std::printf(
        "fill %dx%d pixels=%zu same=%s ours min=%.2f med=%.2f cv_gray min=%.2f med=%.2f "
        "cv_rgb min=%.2f med=%.2f literal min=%.1f med=%.1f first_slice_ms=%s "
        "upload_ms=%.2f copy_ms=%.2f ratio=%.2f\n",
        w, h, filled, same ? "yes" : "NO", ours.min(), ours.median(), cvGray.min(), cvGray.median(),
        cvRgb.min(), cvRgb.median(), literal.min(), literal.median(),
        firstSlice.median() < 1e8 ? std::to_string(firstSlice.median()).c_str() : "over", uploadMs,
        copyMs, ratio);
    std::fflush(stdout);
}

}  // namespace

int main() {
    engine::setLogLevel(engine::LogLevel::Warn);
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{2048, 1536}, std::pair{2732, 2048}})
        measureSize(w, h);
    return 0;
}
