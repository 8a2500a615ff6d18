#include "Classes/games/colouring/FloodFill.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>

namespace {

constexpr uint8_t STATE_LINE = 0;
constexpr uint8_t STATE_READ_BACK = 1;  // fillable, still the colour read back
constexpr uint8_t FIRST_PAINT = 2;
constexpr uint32_t NO_TARGET = UINT32_MAX;
// Pixels spread between two looks at the clock: a look costs far more than a pixel.
constexpr uint32_t CLOCK_EVERY = 512;

int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int whiteDistance(const uint8_t* p) {
    const int r = 255 - p[0], g = 255 - p[1], b = 255 - p[2];
    return r * r + g * g + b * b;
}

}  // namespace

FloodFill::FloodFill() : now(steadyMilliseconds) {}

void FloodFill::init(int width, int height, int step) {
    assert(width > 0 && height > 0 && (step == 1 || step == 2) && "FloodFill::init: bad size");
    w = width;
    h = height;
    gridStep = step;
    pad = step;
    pw = w + 2 * pad;
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    plane.assign(static_cast<size_t>(pw) * (h + 2 * pad), STATE_LINE);
    queue.assign(static_cast<size_t>(w) * h, 0);
    head = tail = written = 0;
    paints.clear();
    linkTargets.clear();
}

void FloodFill::whiten(int x0, int y0, int columns, int rows) {
    const int xa = std::max(x0, 0), xb = std::min(x0 + columns, w);
    const int ya = std::max(y0, 0), yb = std::min(y0 + rows, h);
    if (xa >= xb) return;
    for (int y = ya; y < yb; ++y)
        std::memset(&rgba[(static_cast<size_t>(y) * w + xa) * 4], 255,
                    static_cast<size_t>(xb - xa) * 4);
}

void FloodFill::classify() {
    std::fill(plane.begin(), plane.end(), STATE_LINE);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = &rgba[static_cast<size_t>(y) * w * 4];
        uint8_t* s = &plane[planeIndex(0, y)];
        for (int x = 0; x < w; ++x, p += 4) {
            const int d = whiteDistance(p);
            if (d == 0)
                p[3] = MARK_PAPER;
            else if (d <= NEAR_WHITE_LIMIT)
                p[3] = MARK_NEAR_WHITE;
            s[x] = (p[3] == MARK_PAPER || p[3] == MARK_NEAR_WHITE) ? STATE_READ_BACK : STATE_LINE;
        }
    }
    head = tail = written = 0;
    paints.clear();
    current = paintNumber(color[0], color[1], color[2]);
    applyLinkBits();
}

void FloodFill::setLinks(const NeighbourMap* newLinks) {
    clearLinkBits();
    links = newLinks;
    applyLinkBits();
}

void FloodFill::clearLinkBits() {
    for (const auto& link : linkTargets) plane[link.first] &= STATE_MASK;
    linkTargets.clear();
}

void FloodFill::applyLinkBits() {
    clearLinkBits();
    if (!links || plane.empty()) return;
    for (const auto& [from, to] : *links) {
        if (!inside(from.x, from.y)) continue;
        const uint32_t key = planeIndex(from.x, from.y);
        linkTargets[key] = inside(to.x, to.y) ? planeIndex(to.x, to.y) : NO_TARGET;
        plane[key] |= LINK_BIT;
    }
}

void FloodFill::setColor(uint8_t red, uint8_t green, uint8_t blue) {
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    current = paintNumber(red, green, blue);
}

uint8_t FloodFill::paintNumber(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t rgb = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
    for (size_t i = 0; i < paints.size(); ++i)
        if (paints[i] == rgb) return static_cast<uint8_t>(FIRST_PAINT + i);
    if (FIRST_PAINT + paints.size() > STATE_MASK) compactPaints();
    // More distinct paints on one picture than the state can number is far beyond any
    // palette; the newest paint then shares the last number (its pixels still get its colour).
    if (FIRST_PAINT + paints.size() > STATE_MASK) {
        paints.back() = rgb;
        return STATE_MASK;
    }
    paints.push_back(rgb);
    return static_cast<uint8_t>(FIRST_PAINT + paints.size() - 1);
}

void FloodFill::compactPaints() {
    std::vector<uint8_t> renumber(STATE_MASK + 1, 0);
    for (const uint8_t s : plane) renumber[s & STATE_MASK] = 1;
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < paints.size(); ++i) {
        const size_t state = FIRST_PAINT + i;
        if (!renumber[state]) continue;
        kept.push_back(paints[i]);
        renumber[state] = static_cast<uint8_t>(FIRST_PAINT + kept.size() - 1);
    }
    renumber[STATE_LINE] = STATE_LINE;
    renumber[STATE_READ_BACK] = STATE_READ_BACK;
    for (uint8_t& s : plane) s = static_cast<uint8_t>((s & LINK_BIT) | renumber[s & STATE_MASK]);
    paints = std::move(kept);
}

bool FloodFill::border(int x, int y) const {
    if (!inside(x, y)) return true;
    const uint8_t mark = rgba[(static_cast<size_t>(y) * w + x) * 4 + 3];
    return mark != MARK_PAPER && mark != MARK_NEAR_WHITE;
}

bool FloodFill::painted(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return p[0] == color[0] && p[1] == color[1] && p[2] == color[2];
}

void FloodFill::paint(int x, int y) {
    const int span = gridStep;
    for (int dy = 0; dy < span; ++dy)
        for (int dx = 0; dx < span; ++dx) {
            if (!inside(x + dx, y + dy)) continue;
            uint8_t* p = &rgba[(static_cast<size_t>(y + dy) * w + x + dx) * 4];
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
            uint8_t& s = plane[planeIndex(x + dx, y + dy)];
            if ((s & STATE_MASK) != STATE_LINE) s = static_cast<uint8_t>((s & LINK_BIT) | current);
        }
}

void FloodFill::addPoint(int x, int y) {
    if (border(x, y) || painted(x, y)) return;
    const uint32_t index = planeIndex(x, y);
    plane[index] = static_cast<uint8_t>((plane[index] & LINK_BIT) | current);
    queue[tail++] = index;
    writeQueuedColours();
}

void FloodFill::start(int x, int y) {
    x -= x % gridStep;
    y -= y % gridStep;
    head = tail = written = 0;
    // A paint as light as the paper may equal pixels that were read back that way: they
    // have the paint already.
    if (whiteDistance(color) <= NEAR_WHITE_LIMIT) {
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                uint8_t& s = plane[planeIndex(px, py)];
                if ((s & STATE_MASK) == STATE_READ_BACK && painted(px, py))
                    s = static_cast<uint8_t>((s & LINK_BIT) | current);
            }
    }
    addPoint(x, y);
}

void FloodFill::enqueue(uint32_t index) {
    plane[index] = static_cast<uint8_t>((plane[index] & LINK_BIT) | current);
    queue[tail++] = index;
}

bool FloodFill::incrementalFill(int budgetMs) {
    const int64_t t0 = now();
    uint8_t* const state = plane.data();
    uint32_t* const q = queue.data();
    const uint8_t paintState = current;
    const uint32_t dx = static_cast<uint32_t>(gridStep);
    const uint32_t dy = static_cast<uint32_t>(gridStep * pw);
    size_t first = head, last = tail;
    // A neighbour is open when it is fillable and does not have this paint.
    auto visit = [&](uint32_t n) {
        const uint8_t s = state[n] & STATE_MASK;
        if (s != STATE_LINE && s != paintState) {
            state[n] = static_cast<uint8_t>((state[n] & LINK_BIT) | paintState);
            q[last++] = n;
        }
    };
    while (first != last) {
        const size_t sliceEnd = std::min(last, first + CLOCK_EVERY);
        // Pixels queued during this run are popped in the next one (breadth-first order).
        while (first != sliceEnd) {
            const uint32_t p = q[first++];
            visit(p - dx);
            visit(p + dx);
            visit(p - dy);
            visit(p + dy);
            if (state[p] & LINK_BIT) {
                const uint32_t target = linkTargets.at(p);
                if (target != NO_TARGET) visit(target);
            }
        }
        if (now() - t0 >= budgetMs) break;
    }
    head = first;
    tail = last;
    writeQueuedColours();
    return !queueEmpty();
}

void FloodFill::writeQueuedColours() {
    // Plane index → buffer row and column. A division per pixel is the costly part; the
    // reciprocal estimate is corrected by one where rounding put it off.
    const double inverse = 1.0 / pw;
    const uint32_t rows = static_cast<uint32_t>(pw);
    for (; written < tail; ++written) {
        const uint32_t index = queue[written];
        uint32_t row = static_cast<uint32_t>(index * inverse);
        if ((row + 1) * rows <= index) ++row;
        if (row * rows > index) --row;
        const int x = static_cast<int>(index - row * rows) - pad;
        const int y = static_cast<int>(row) - pad;
        if (gridStep == 1) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
        } else {
            paint(x, y);
        }
    }
}
