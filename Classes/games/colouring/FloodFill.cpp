#include "Classes/games/colouring/FloodFill.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint8_t STATE_LINE = 0;
constexpr uint8_t STATE_READ_BACK = 1;  // fillable, still the colour read back
constexpr uint8_t FIRST_PAINT = 2;
constexpr uint32_t NO_TARGET = UINT32_MAX;
constexpr uint32_t WHOLE_RUN = 0x80000000u;  // a span whose undo data is every state of it
// Pixels spread between two looks at the clock: a look costs far more than a pixel.
constexpr uint32_t CLOCK_EVERY = 512;

int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Runs at least this long go to memory by streaming stores: whole 64-byte lines written
// without being read first (the buffer is far larger than the caches, and a painted run is
// not read again soon).
constexpr size_t STREAM_PIXELS = 32;

// n copies of a pixel word from p (4-byte aligned), write only.
void fillWords(uint8_t* p, size_t n, uint32_t word) {
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi32(static_cast<int>(word));
    if (n >= STREAM_PIXELS) {
        for (; reinterpret_cast<uintptr_t>(p) & 63; p += 4, --n) std::memcpy(p, &word, 4);
        for (; n >= 16; n -= 16, p += 64) {
            auto* line = reinterpret_cast<__m128i*>(p);
            _mm_stream_si128(line, v);
            _mm_stream_si128(line + 1, v);
            _mm_stream_si128(line + 2, v);
            _mm_stream_si128(line + 3, v);
        }
    }
    for (; n >= 4; n -= 4, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    for (; n > 0; --n, p += 4) std::memcpy(p, &word, 4);
}

// The first set bit at or after `at` and before `end`, else end.
size_t nextBit(const uint64_t* bits, size_t at, size_t end) {
    if (at >= end) return end;
    size_t word = at >> 6;
    uint64_t v = bits[word] & (~uint64_t{0} << (at & 63));
    while (v == 0) {
        if ((++word << 6) >= end) return end;
        v = bits[word];
    }
    return std::min(end, (word << 6) + static_cast<size_t>(__builtin_ctzll(v)));
}

// Whether the n bytes from p all equal v / any has the link bit; and setting them to v. With
// 16-byte vectors a run of 16 or more is covered by whole blocks, the last one overlapping the
// one before (a span is usually a few dozen bytes: a library call would cost more).
bool allEqual(const uint8_t* p, size_t n, uint8_t v) {
#ifdef __SSE2__
    if (n >= 16) {
        const __m128i all = _mm_set1_epi8(static_cast<char>(v));
        auto same = [&](const uint8_t* at) {
            return _mm_movemask_epi8(_mm_cmpeq_epi8(
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), all)) == 0xFFFF;
        };
        for (size_t k = 0; k + 16 < n; k += 16)
            if (!same(p + k)) return false;
        return same(p + n - 16);
    }
#endif
    for (; n > 0; --n, ++p)
        if (*p != v) return false;
    return true;
}

bool anyLinkBit(const uint8_t* p, size_t n) {
#ifdef __SSE2__
    if (n >= 16) {
        int bits = 0;
        for (size_t k = 0; k + 16 < n; k += 16)
            bits |= _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
        bits |= _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
        return bits != 0;  // the link bit is each byte's top bit
    }
#endif
    uint8_t bits = 0;
    for (; n > 0; --n, ++p) bits |= *p;
    return (bits & 0x80) != 0;
}

void setBytes(uint8_t* p, size_t n, uint8_t v) {
#ifdef __SSE2__
    if (n >= 16) {
        const __m128i all = _mm_set1_epi8(static_cast<char>(v));
        for (size_t k = 0; k + 16 < n; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), all);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), all);
        return;
    }
#endif
    std::memset(p, v, n);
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
    inversePw = 1.0 / pw;
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    plane.assign(static_cast<size_t>(pw) * (h + 2 * pad) + 16, STATE_LINE);
    queue.assign(static_cast<size_t>(w) * h, 0);
    head = tail = written = 0;
    paints.clear();
    linkTargets.clear();
    undoSteps.clear();
    nearWhite.assign((static_cast<size_t>(w) * h + 63) / 64 + 1, 0);
    nearWhiteColours.clear();
}

std::pair<int, int> FloodFill::takeChangedRows() {
    const std::pair<int, int> rows = changedHigh < changedLow
                                         ? std::pair{0, 0}
                                         : std::pair{changedLow, changedHigh - changedLow + 1};
    changedLow = INT32_MAX;
    changedHigh = -1;
    return rows;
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
    // The padding all round is line; every row's inside is written below.
    std::memset(plane.data(), STATE_LINE, planeIndex(0, 0));
    const size_t after = planeIndex(0, h) - static_cast<size_t>(pad);
    std::memset(plane.data() + after, STATE_LINE, plane.size() - after);
    std::fill(nearWhite.begin(), nearWhite.end(), 0);
    nearWhiteColours.clear();
    rims.clear();
    rimSeen.assign(nearWhite.size(), 0);
    for (int y = 0; y < h; ++y) {
        // The rims of a row are looked for once the rows a rim can reach are marked, while
        // their pixels are still near in the caches.
        if (y >= RIM_LAG) findRimsInRow(y - RIM_LAG);
        uint8_t* p = &rgba[static_cast<size_t>(y) * w * 4];
        uint8_t* s = &plane[planeIndex(0, y)];
        std::memset(s - pad, STATE_LINE, static_cast<size_t>(pad));
        std::memset(s + w, STATE_LINE, static_cast<size_t>(pad));
        const size_t rowStart = static_cast<size_t>(y) * w;
        int x = 0;
#ifdef __SSE2__
        // Four pixels a step: the squared distances by multiply-adds of the 16-bit differences
        // from white, then the marks, states and near-white bits as the scalar steps below
        // make them.
        const __m128i zero = _mm_setzero_si128();
        const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
        for (; x + 4 <= w; x += 4, p += 16) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i diff = _mm_and_si128(_mm_xor_si128(px, _mm_set1_epi8(-1)), rgbMask);
            const __m128i low = _mm_unpacklo_epi8(diff, zero), high = _mm_unpackhi_epi8(diff, zero);
            const __m128 sqLow = _mm_castsi128_ps(_mm_madd_epi16(low, low));
            const __m128 sqHigh = _mm_castsi128_ps(_mm_madd_epi16(high, high));
            const __m128i d = _mm_add_epi32(
                _mm_castps_si128(_mm_shuffle_ps(sqLow, sqHigh, _MM_SHUFFLE(2, 0, 2, 0))),
                _mm_castps_si128(_mm_shuffle_ps(sqLow, sqHigh, _MM_SHUFFLE(3, 1, 3, 1))));
            const __m128i paper = _mm_cmpeq_epi32(d, zero);
            const __m128i nearWhiteD =
                _mm_andnot_si128(paper, _mm_cmplt_epi32(d, _mm_set1_epi32(NEAR_WHITE_LIMIT + 1)));
            const __m128i marked = _mm_or_si128(paper, nearWhiteD);
            const __m128i out = _mm_or_si128(
                _mm_andnot_si128(_mm_andnot_si128(rgbMask, marked), px),
                _mm_or_si128(
                    _mm_and_si128(paper, _mm_set1_epi32(int32_t{MARK_PAPER} << 24)),
                    _mm_and_si128(nearWhiteD, _mm_set1_epi32(int32_t{MARK_NEAR_WHITE} << 24))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
            const __m128i marks = _mm_srli_epi32(out, 24);
            const __m128i nearMark = _mm_cmpeq_epi32(marks, _mm_set1_epi32(MARK_NEAR_WHITE));
            const __m128i fillable =
                _mm_or_si128(nearMark, _mm_cmpeq_epi32(marks, _mm_set1_epi32(MARK_PAPER)));
            const __m128i states = _mm_and_si128(
                _mm_packs_epi16(_mm_packs_epi32(fillable, zero), zero), _mm_set1_epi8(1));
            const int stateBytes = _mm_cvtsi128_si32(states);
            std::memcpy(s + x, &stateBytes, 4);
            int nearBits = _mm_movemask_ps(_mm_castsi128_ps(nearMark));
            while (nearBits) {
                const int k = __builtin_ctz(static_cast<unsigned>(nearBits));
                nearBits &= nearBits - 1;
                const size_t i = rowStart + static_cast<size_t>(x + k);
                nearWhite[i >> 6] |= uint64_t{1} << (i & 63);
                uint32_t colour;
                std::memcpy(&colour, p + 4 * k, 4);
                nearWhiteColours.emplace_back(static_cast<uint32_t>(i), colour);
            }
        }
#endif
        for (; x < w; ++x, p += 4) {
            const int d = whiteDistance(p);
            if (d == 0)
                p[3] = MARK_PAPER;
            else if (d <= NEAR_WHITE_LIMIT)
                p[3] = MARK_NEAR_WHITE;
            s[x] = (p[3] == MARK_PAPER || p[3] == MARK_NEAR_WHITE) ? STATE_READ_BACK : STATE_LINE;
            if (p[3] == MARK_NEAR_WHITE) {
                const size_t i = rowStart + static_cast<size_t>(x);
                nearWhite[i >> 6] |= uint64_t{1} << (i & 63);
                uint32_t colour;
                std::memcpy(&colour, p, 4);
                nearWhiteColours.emplace_back(static_cast<uint32_t>(i), colour);
            }
        }
    }
    for (int y = std::max(h - RIM_LAG, 0); y < h; ++y) findRimsInRow(y);
    std::sort(rims.begin(), rims.end(),
              [](const Rim& a, const Rim& b) { return a.pixel < b.pixel; });
    head = tail = written = 0;
    rowsChanged(0, h - 1);
    undoSteps.clear();
    paints.clear();
    current = paintNumber(color[0], color[1], color[2]);
    applyLinkBits();
}

// A line pixel is on a slope when a line pixel beside it is darker: it is part of the line's
// soft edge, not its core. The rim of an area is every such pixel beside it, and from there
// every darker one on the slope, up to the core; it follows the lightest area pixel it touches.
// A hard-edged line has no slope and no rim.
namespace {
constexpr int STEPS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
}  // namespace

bool FloodFill::isLineAt(int x, int y) const {
    return inside(x, y) && (plane[planeIndex(x, y)] & STATE_MASK) == STATE_LINE;
}

uint32_t FloodFill::colourAt(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, &rgba[(static_cast<size_t>(y) * w + x) * 4], 4);
    return v & 0x00FFFFFFu;  // the mark aside (little-endian)
}

bool FloodFill::onSlope(int x, int y, int d) const {
    const uint32_t here = colourAt(x, y);
    for (const auto& step : STEPS) {
        const int nx = x + step[0], ny = y + step[1];
        // The same colour is never darker: a hard edge costs no distances.
        if (isLineAt(nx, ny) && colourAt(nx, ny) != here &&
            whiteDistance(&rgba[(static_cast<size_t>(ny) * w + nx) * 4]) > d)
            return true;
    }
    return false;
}

void FloodFill::addRim(int x, int y, int d, int depth, uint32_t owner) {
    const size_t pixel = static_cast<size_t>(y) * w + static_cast<size_t>(x);
    rimSeen[pixel >> 6] |= uint64_t{1} << (pixel & 63);
    uint32_t colour;
    std::memcpy(&colour, &rgba[pixel * 4], 4);
    rims.push_back(Rim{static_cast<uint32_t>(pixel), owner, colour});
    climbs.push_back(Climb{x, y, d, depth, owner});
}

void FloodFill::rimFrom(int x, int y) {
    auto seen = [&](int px, int py) {
        const size_t pixel = static_cast<size_t>(py) * w + static_cast<size_t>(px);
        return (rimSeen[pixel >> 6] >> (pixel & 63) & 1) != 0;
    };
    auto darkness = [&](int px, int py) {
        return whiteDistance(&rgba[(static_cast<size_t>(py) * w + px) * 4]);
    };
    if (seen(x, y)) return;
    const int d = darkness(x, y);
    if (!onSlope(x, y, d)) return;
    int lightest = INT32_MAX;
    uint32_t owner = 0;
    for (const auto& step : STEPS) {
        const int nx = x + step[0], ny = y + step[1];
        if (!inside(nx, ny) || isLineAt(nx, ny)) continue;
        const int nd = darkness(nx, ny);
        if (nd < lightest) {
            lightest = nd;
            owner = planeIndex(nx, ny);
        }
    }
    climbs.clear();
    addRim(x, y, d, 1, owner);
    while (!climbs.empty()) {
        const Climb c = climbs.back();
        climbs.pop_back();
        if (c.depth == RIM_DEPTH) continue;
        for (const auto& step : STEPS) {
            const int nx = c.x + step[0], ny = c.y + step[1];
            if (!isLineAt(nx, ny) || seen(nx, ny)) continue;
            const int nd = darkness(nx, ny);
            if (nd > c.d && onSlope(nx, ny, nd)) addRim(nx, ny, nd, c.depth + 1, c.owner);
        }
    }
}

void FloodFill::findRimsInRow(int y) {
    // The line pixels beside an area: sixteen at a time where there are vectors.
    const auto row = static_cast<uint32_t>(pw);
    const uint8_t* s = &plane[planeIndex(0, y)];
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    auto at = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    for (; x < w; x += 16) {
        const uint8_t* q = s + x;
        const __m128i around = _mm_or_si128(_mm_or_si128(at(q - 1), at(q + 1)),
                                            _mm_or_si128(at(q - row), at(q + row)));
        const __m128i lineHere = _mm_cmpeq_epi8(at(q), zero);
        auto bits = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(around, zero), lineHere)));
        if (w - x < 16) bits &= (1u << (w - x)) - 1;
        for (; bits; bits &= bits - 1) rimFrom(x + __builtin_ctz(bits), y);
    }
#endif
    for (; x < w; ++x) {
        const uint8_t* q = s + x;
        if (*q == STATE_LINE && (q[-1] | q[1] | *(q - row) | *(q + row))) rimFrom(x, y);
    }
}

void FloodFill::paintRims(int low, int high) {
    if (rims.empty() || high < low) return;
    // A rim pixel is at most RIM_DEPTH rows from the pixel it follows.
    const size_t first = static_cast<size_t>(std::max(low - RIM_DEPTH, 0)) * w;
    const size_t end = static_cast<size_t>(std::min(high + RIM_DEPTH, h - 1) + 1) * w;
    auto rim = std::lower_bound(rims.begin(), rims.end(), first,
                                [](const Rim& r, size_t at) { return r.pixel < at; });
    for (; rim != rims.end() && rim->pixel < end; ++rim) {
        const uint8_t state = plane[rim->owner] & STATE_MASK;
        uint8_t rgb[3];
        if (state >= FIRST_PAINT) {
            const uint32_t paint = paints[state - FIRST_PAINT];
            rgb[0] = static_cast<uint8_t>(paint >> 16);
            rgb[1] = static_cast<uint8_t>(paint >> 8);
            rgb[2] = static_cast<uint8_t>(paint);
        } else {
            std::memcpy(rgb, &rim->readBack, 3);
        }
        uint8_t* p = &rgba[static_cast<size_t>(rim->pixel) * 4];
        if (std::memcmp(p, rgb, 3) == 0) continue;
        std::memcpy(p, rgb, 3);
        const int y = static_cast<int>(rim->pixel / static_cast<uint32_t>(w));
        rowsChanged(y, y);
    }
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
    // A paint an undo step would bring back is kept too.
    for (const auto& step : undoSteps)
        for (const auto& run : step) renumber[run.second & 0xFF] = 1;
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
    for (auto& step : undoSteps)
        for (auto& run : step) run.second = (run.second & ~0xFFu) | renumber[run.second & 0xFF];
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
    rowsChanged(y, std::min(y + span - 1, h - 1));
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
    spanPoints = 0;
    spanFirst = false;
    if (border(x, y) || painted(x, y)) return;
    spanFirst = true;
    spanSeed = planeIndex(x, y);
}

bool FloodFill::spanFill(int64_t t0, int budgetMs) {
    const uint32_t dx = static_cast<uint32_t>(gridStep);
    const uint32_t dy = static_cast<uint32_t>(gridStep * pw);
    uint8_t* const state = plane.data();
    const uint8_t paintState = current;
    spans.clear();
    spanUndo.clear();
    spanStack.assign(1, SpanSeed{spanSeed, 1, 0, rowOf(spanSeed)});
    // Step 1: eight states at a time.
    const bool fast = dx == 1 && w >= 8;
    closedWord = 0x0101010101010101ull * paintState;
    size_t points = 0;
    int sinceClock = 0;
    while (!spanStack.empty()) {
        const auto [seed, parentLeft, parentRight, seedRow] = spanStack.back();
        spanStack.pop_back();
        if (!open(seed)) continue;
        uint32_t left = seed, right = seed;
        if (fast) {
            left = firstOpenLeftOf(seed);
            right = firstClosedFrom(seed) - 1;
        } else {
            while (open(left - dx)) left -= dx;
            while (open(right + dx)) right += dx;
        }
        // Undo data: one byte when the run had one state (the common case), else all of it
        // (then the run's last index carries WHOLE_RUN).
        const uint8_t first = state[left];
        if (dx == 1 && allEqual(state + left, right - left + 1, first)) {
            spanUndo.push_back(first);
            spans.push_back(Run{left, right, seedRow});
        } else {
            spanUndo.insert(spanUndo.end(), state + left, state + right + 1);
            spans.push_back(Run{left, right | WHOLE_RUN, seedRow});
        }
        if (dx == 1 && (linkTargets.empty() || !anyLinkBit(state + left, right - left + 1))) {
            setBytes(state + left, right - left + 1, paintState);
        } else {
            for (uint32_t i = left; i <= right; i += dx) {
                if (state[i] & LINK_BIT) {
                    const uint32_t target = linkTargets.at(i);
                    if (target != NO_TARGET)
                        spanStack.push_back(SpanSeed{target, 1, 0, rowOf(target)});
                }
                state[i] = static_cast<uint8_t>((state[i] & LINK_BIT) | paintState);
            }
        }
        points += (right - left) / dx + 1;
        // One seed per open run of the rows below and above; the part of the row it came from
        // under the run that seeded it is painted already and needs no look.
        // The ranges to look at: below and above, each whole or on both sides of the parent.
        struct Range {
            uint32_t from, to, row;
        } ranges[4];
        int rangeCount = 0;
        for (const bool below : {true, false}) {
            const uint32_t row = below ? left - dy : left + dy, end = row + (right - left);
            const uint32_t rowNumber = below ? seedRow - dx : seedRow + dx;
            const uint32_t skipFirst = std::max(row, parentLeft);
            const uint32_t skipLast = std::min(end, parentRight);
            if (skipFirst > skipLast) {
                ranges[rangeCount++] = {row, end, rowNumber};
            } else {
                ranges[rangeCount++] = {row, skipFirst - dx, rowNumber};
                ranges[rangeCount++] = {skipLast + dx, end, rowNumber};
            }
        }
        for (int r = 0; r < rangeCount; ++r) {
            const auto [from, to, row] = ranges[r];
            if (fast) {
                for (uint32_t i = firstOpenFrom(from, to); i <= to; i = firstOpenFrom(i, to)) {
                    spanStack.push_back(SpanSeed{i, left, right, row});
                    i = firstClosedFrom(i);
                }
                continue;
            }
            for (uint32_t i = from; i <= to; i += dx) {
                if (!open(i)) continue;
                spanStack.push_back(SpanSeed{i, left, right, row});
                while (i + dx <= to && open(i + dx)) i += dx;
            }
        }
        // A look at the clock costs as much as a short run: one every 64 runs, or sooner when
        // the runs are long.
        sinceClock += 1 + static_cast<int>((right - left) >> 7);
        if (sinceClock >= 64) {
            sinceClock = 0;
            if (now() - t0 >= budgetMs) {
                undoSpans();
                return false;
            }
        }
    }
    spanPoints = points;
    // The colours, a run at a time, the runs taken row by row up the buffer (a counting sort
    // by row): the buffer is then written in memory order, which the processor streams, not
    // in the order the fill found the runs.
    const auto rows = static_cast<uint32_t>(pw);
    const size_t planeRows = static_cast<size_t>(h + 2 * pad);
    spanRowStart.assign(planeRows + 1, 0);
    for (const Run& run : spans) ++spanRowStart[run.row + 1];
    for (size_t r = 0; r < planeRows; ++r) spanRowStart[r + 1] += spanRowStart[r];
    // The runs themselves go to their places (not their numbers), so the writing pass below
    // reads them in order.
    spanOrder.resize(spans.size());
    for (const Run& run : spans)
        spanOrder[spanRowStart[run.row]++] = {run.left, run.right & ~WHOLE_RUN};
    // Each row's group now ends where the next row's starts.
    int low = INT32_MAX, high = -1;
    for (size_t k = 0, row = 0; k < spanOrder.size(); ++k) {
        while (spanRowStart[row] <= k) ++row;
        const auto [left, right] = spanOrder[k];
        const int y = static_cast<int>(row) - pad;
        const int x0 = static_cast<int>(left - static_cast<uint32_t>(row) * rows) - pad;
        const int x1 = static_cast<int>(right - static_cast<uint32_t>(row) * rows) - pad;
        low = std::min(low, y);
        high = std::max(high, y);
        if (gridStep == 1) {
            rowsChanged(y, y);
            const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(x0);
            writePaint(first, static_cast<size_t>(x1 - x0 + 1));
        } else {
            for (int x = x0; x <= x1; x += gridStep) paint(x, y);
        }
    }
#ifdef __SSE2__
    _mm_sfence();  // the streamed lines are in memory before anyone reads the buffer
#endif
    paintRims(low, high + gridStep - 1);
    return true;
}

void FloodFill::writePaint(size_t first, size_t n) {
    // Every pixel of the run is fillable, so its mark is known without reading it: paper, or
    // near white where the classification noted one.
    const uint32_t paper = paintWord() | uint32_t{MARK_PAPER} << 24;
    const uint32_t nearPaper = paintWord() | uint32_t{MARK_NEAR_WHITE} << 24;
    const size_t end = first + n;
    for (size_t at = first; at < end;) {
        const size_t next = nextBit(nearWhite.data(), at, end);
        fillWords(&rgba[at * 4], next - at, paper);
        if (next == end) break;
        std::memcpy(&rgba[next * 4], &nearPaper, 4);
        at = next + 1;
    }
}

// A state is closed when it is line (0) or has the paint; the link bit does not count.
// Sixteen states a step where the processor has 16-byte vectors, else eight read as one word
// (the link bits masked off first, so every byte is below 0x80, which the zero-byte test needs).
namespace {
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t HIGH = 0x8080808080808080ull;
#ifdef __SSE2__
constexpr uint32_t BLOCK = 16;
#else
constexpr uint32_t BLOCK = 8;
uint64_t zeroBytes(uint64_t v) {
    return ~(((v & LOW7) + LOW7) | v) & HIGH;
}
#endif
}  // namespace

uint32_t FloodFill::closedMask(const uint8_t* p) const {
#ifdef __SSE2__
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_set1_epi8(static_cast<char>(STATE_MASK)));
    const __m128i closed =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(current))));
    return static_cast<uint32_t>(_mm_movemask_epi8(closed));
#else
    uint64_t v;
    std::memcpy(&v, p, 8);
    v &= LOW7;
    const uint64_t closed = zeroBytes(v) | zeroBytes(v ^ closedWord);
    // One bit a state, as the vector form gives it.
    uint32_t mask = 0;
    for (int k = 0; k < 8; ++k) mask |= static_cast<uint32_t>((closed >> (8 * k + 7)) & 1) << k;
    return mask;
#endif
}

uint32_t FloodFill::firstClosedFrom(uint32_t i) const {
    // The plane ends in line pixels and has a block of spare bytes, so this stops inside it.
    for (;; i += BLOCK) {
        const uint32_t closed = closedMask(plane.data() + i);
        if (closed) return i + static_cast<uint32_t>(__builtin_ctz(closed));
    }
}

uint32_t FloodFill::firstOpenLeftOf(uint32_t i) const {
    // The last open index going left from i (open itself); rows start with line pixels.
    while (i >= BLOCK) {
        const uint32_t closed = closedMask(plane.data() + i - BLOCK);
        if (closed) return i - BLOCK + static_cast<uint32_t>(31 - __builtin_clz(closed)) + 1;
        i -= BLOCK;
    }
    while (open(i - 1)) --i;
    return i;
}

uint32_t FloodFill::firstOpenFrom(uint32_t i, uint32_t end) const {
    // The first open index in [i, end], or end + 1.
    constexpr uint32_t ALL = (1u << BLOCK) - 1;
    for (; i <= end; i += BLOCK) {
        const uint32_t open = ~closedMask(plane.data() + i) & ALL;
        if (open) {
            const uint32_t at = i + static_cast<uint32_t>(__builtin_ctz(open));
            return at <= end ? at : end + 1;
        }
    }
    return end + 1;
}

uint32_t FloodFill::paintWord() const {
    const uint8_t bytes[4] = {color[0], color[1], color[2], 0};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

void FloodFill::undoSpans() {
    size_t at = spanUndo.size();
    for (size_t k = spans.size(); k-- > 0;) {
        const uint32_t left = spans[k].left, right = spans[k].right & ~WHOLE_RUN;
        const size_t length = right - left + 1;
        if (!(spans[k].right & WHOLE_RUN)) {
            std::memset(plane.data() + left, spanUndo[--at], length);
        } else {
            at -= length;
            std::copy_n(spanUndo.begin() + static_cast<std::ptrdiff_t>(at), length,
                        plane.begin() + left);
        }
    }
    spans.clear();
    spanUndo.clear();
}

bool FloodFill::incrementalFill(int budgetMs) {
    const int64_t t0 = now();
    if (spanFirst) {
        spanFirst = false;
        if (spanFill(t0, budgetMs)) return false;
        // Too large for one slice: spread breadth-first from the tap in the slices to come.
        head = tail = written = 0;
        plane[spanSeed] = static_cast<uint8_t>((plane[spanSeed] & LINK_BIT) | current);
        queue[tail++] = spanSeed;
        writeQueuedColours();
        return true;
    }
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

uint32_t FloodFill::rowOf(uint32_t index) const {
    // A division per index is the costly part; the reciprocal estimate is corrected by one
    // where rounding put it off.
    const auto rows = static_cast<uint32_t>(pw);
    auto row = static_cast<uint32_t>(index * inversePw);
    if ((row + 1) * rows <= index) ++row;
    if (row * rows > index) --row;
    return row;
}

void FloodFill::writeQueuedColours() {
    // Plane index → buffer row and column.
    const uint32_t rows = static_cast<uint32_t>(pw);
    int low = INT32_MAX, high = -1;
    for (; written < tail; ++written) {
        const uint32_t index = queue[written];
        const uint32_t row = rowOf(index);
        const int x = static_cast<int>(index - row * rows) - pad;
        const int y = static_cast<int>(row) - pad;
        low = std::min(low, y);
        high = std::max(high, y);
        if (gridStep == 1) {
            rowsChanged(y, y);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
        } else {
            paint(x, y);
        }
    }
    paintRims(low, high + gridStep - 1);
}

void FloodFill::finish() {
    while (incrementalFill(1 << 30)) {
    }
}

void FloodFill::beginUndoStep() {
    // One buffer for the life of the fill, copied into before every fill (not made anew).
    statesBefore.resize(plane.size());
    std::copy(plane.begin(), plane.end(), statesBefore.begin());
    stepOpen = true;
    stepLow = INT32_MAX;
    stepHigh = -1;
}

void FloodFill::endUndoStep() {
    if (!stepOpen || stepHigh < stepLow) {
        stepOpen = false;
        return;
    }
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const uint32_t first = planeIndex(0, stepLow), last = planeIndex(w - 1, stepHigh);
    for (uint32_t i = first; i <= last;) {
        // Eight states at a time while nothing differs.
        if (i + 8 <= last + 1) {
            uint64_t a, b;
            std::memcpy(&a, &plane[i], 8);
            std::memcpy(&b, &statesBefore[i], 8);
            if (((a ^ b) & 0x7F7F7F7F7F7F7F7Full) == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t was = statesBefore[i] & STATE_MASK;
        if ((plane[i] & STATE_MASK) == was) {
            ++i;
            continue;
        }
        const uint32_t start = i;
        while (i <= last && (plane[i] & STATE_MASK) != (statesBefore[i] & STATE_MASK) &&
               (statesBefore[i] & STATE_MASK) == was)
            ++i;
        runs.emplace_back(start, ((i - start) << 8) | was);
    }
    stepOpen = false;
    if (runs.empty()) return;
    runs.shrink_to_fit();
    undoSteps.push_back(std::move(runs));
    if (undoSteps.size() > UNDO_STEPS) undoSteps.erase(undoSteps.begin());
}

bool FloodFill::undo() {
    if (undoSteps.empty()) return false;
    const auto rows = static_cast<uint32_t>(pw);
    int low = INT32_MAX, high = -1;
    for (const auto& [start, lengthAndState] : undoSteps.back()) {
        const uint8_t was = static_cast<uint8_t>(lengthAndState & 0xFF);
        const uint32_t length = lengthAndState >> 8;
        const uint32_t row = start / rows;
        const int y = static_cast<int>(row) - pad;
        const int x0 = static_cast<int>(start - row * rows) - pad;
        rowsChanged(y, y);
        low = std::min(low, y);
        high = std::max(high, y);
        uint8_t rgb[3] = {0, 0, 0};
        if (was >= FIRST_PAINT) {
            const uint32_t paint = paints[was - FIRST_PAINT];
            rgb[0] = static_cast<uint8_t>(paint >> 16);
            rgb[1] = static_cast<uint8_t>(paint >> 8);
            rgb[2] = static_cast<uint8_t>(paint);
        }
        for (uint32_t k = 0; k < length; ++k) {
            uint8_t& state = plane[start + k];
            state = static_cast<uint8_t>((state & LINK_BIT) | was);
            const size_t pixel = static_cast<size_t>(y) * w + static_cast<size_t>(x0) + k;
            if (was >= FIRST_PAINT) {
                std::memcpy(&rgba[pixel * 4], rgb, 3);
            } else {
                const uint32_t colour = readBackColour(pixel);
                std::memcpy(&rgba[pixel * 4], &colour, 3);
            }
        }
    }
    undoSteps.pop_back();
    paintRims(low, high);
    return true;
}

size_t FloodFill::undoBytes() const {
    size_t bytes = 0;
    for (const auto& step : undoSteps) bytes += step.size() * sizeof(step.front());
    return bytes;
}

uint32_t FloodFill::readBackColour(size_t pixel) const {
    if (!(nearWhite[pixel >> 6] >> (pixel & 63) & 1)) return 0xFFFFFFFFu;  // paper is white
    const auto found = std::lower_bound(
        nearWhiteColours.begin(), nearWhiteColours.end(), static_cast<uint32_t>(pixel),
        [](const std::pair<uint32_t, uint32_t>& entry, uint32_t at) { return entry.first < at; });
    return found != nearWhiteColours.end() && found->first == pixel ? found->second : 0xFFFFFFFFu;
}
