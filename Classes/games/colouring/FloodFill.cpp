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

// The mark byte of a pixel read as one little-endian word.
constexpr uint32_t MARK_MASK = 0xFF000000u;

// Whole pixels at a time, keeping each mark byte (the fourth): four pixels a step where the
// processor has 16-byte vectors.
void paintRun(uint8_t* p, size_t pixels, uint32_t rgb) {
#ifdef __SSE2__
    const __m128i keep = _mm_set1_epi32(static_cast<int>(MARK_MASK));
    const __m128i paint = _mm_set1_epi32(static_cast<int>(rgb));
    for (; pixels >= 4; pixels -= 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(v, keep), paint));
    }
#endif
    for (; pixels > 0; --pixels, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = (v & MARK_MASK) | rgb;
        std::memcpy(p, &v, 4);
    }
}

// Whether the n bytes from p all equal v / any has the link bit: eight bytes a step.
bool allEqual(const uint8_t* p, size_t n, uint8_t v) {
    const uint64_t all = 0x0101010101010101ull * v;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word != all) return false;
    }
    for (; n > 0; --n, ++p)
        if (*p != v) return false;
    return true;
}

bool anyLinkBit(const uint8_t* p, size_t n) {
    uint64_t bits = 0;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; n > 0; --n, ++p) bits |= *p;
    return (bits & 0x8080808080808080ull) != 0;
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
    plane.assign(static_cast<size_t>(pw) * (h + 2 * pad) + 8, STATE_LINE);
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
    for (int y = 0; y < h; ++y) {
        uint8_t* p = &rgba[static_cast<size_t>(y) * w * 4];
        uint8_t* s = &plane[planeIndex(0, y)];
        std::memset(s - pad, STATE_LINE, static_cast<size_t>(pad));
        std::memset(s + w, STATE_LINE, static_cast<size_t>(pad));
        const size_t rowStart = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x, p += 4) {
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
    head = tail = written = 0;
    rowsChanged(0, h - 1);
    undoSteps.clear();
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
    spanStack.assign(1, spanSeed);
    // Step 1: eight states at a time.
    const bool fast = dx == 1 && w >= 8;
    closedWord = 0x0101010101010101ull * paintState;
    size_t points = 0;
    int sinceClock = 0;
    while (!spanStack.empty()) {
        const uint32_t seed = spanStack.back();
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
            spans.emplace_back(left, right);
        } else {
            spanUndo.insert(spanUndo.end(), state + left, state + right + 1);
            spans.emplace_back(left, right | WHOLE_RUN);
        }
        if (dx == 1 && (linkTargets.empty() || !anyLinkBit(state + left, right - left + 1))) {
            std::memset(state + left, paintState, right - left + 1);
        } else {
            for (uint32_t i = left; i <= right; i += dx) {
                if (state[i] & LINK_BIT) {
                    const uint32_t target = linkTargets.at(i);
                    if (target != NO_TARGET) spanStack.push_back(target);
                }
                state[i] = static_cast<uint8_t>((state[i] & LINK_BIT) | paintState);
            }
        }
        points += (right - left) / dx + 1;
        // One seed per open run of the rows below and above.
        for (const uint32_t row : {left - dy, left + dy}) {
            const uint32_t end = row + (right - left);
            if (fast) {
                for (uint32_t i = firstOpenFrom(row, end); i <= end; i = firstOpenFrom(i, end)) {
                    spanStack.push_back(i);
                    i = firstClosedFrom(i);
                }
                continue;
            }
            for (uint32_t i = row; i <= end; i += dx) {
                if (!open(i)) continue;
                spanStack.push_back(i);
                while (i + dx <= end && open(i + dx)) i += dx;
            }
        }
        if (++sinceClock == 16) {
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
    spanRows.resize(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
        spanRows[k] = rowOf(spans[k].first);
        ++spanRowStart[spanRows[k] + 1];
    }
    for (size_t r = 0; r < planeRows; ++r) spanRowStart[r + 1] += spanRowStart[r];
    spanOrder.resize(spans.size());
    for (size_t k = 0; k < spans.size(); ++k)
        spanOrder[spanRowStart[spanRows[k]]++] = static_cast<uint32_t>(k);
    for (const uint32_t k : spanOrder) {
        const uint32_t left = spans[k].first, right = spans[k].second & ~WHOLE_RUN;
        const uint32_t row = spanRows[k];
        const int y = static_cast<int>(row) - pad;
        const int x0 = static_cast<int>(left - row * rows) - pad;
        const int x1 = static_cast<int>(right - row * rows) - pad;
        if (gridStep == 1) {
            rowsChanged(y, y);
            const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(x0);
            paintRun(&rgba[first * 4], static_cast<size_t>(x1 - x0 + 1), paintWord());
        } else {
            for (int x = x0; x <= x1; x += gridStep) paint(x, y);
        }
    }
    return true;
}

// Eight states read as one word; a state is closed when it is line (0) or has the paint. The
// link bits are masked off first, so every byte is below 0x80, which the zero-byte test needs.
namespace {
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t HIGH = 0x8080808080808080ull;
uint64_t zeroBytes(uint64_t v) {
    return ~(((v & LOW7) + LOW7) | v) & HIGH;
}
uint64_t load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
}  // namespace

uint64_t FloodFill::closedBytes(uint64_t v) const {
    v &= LOW7;  // link bits aside
    return zeroBytes(v) | zeroBytes(v ^ closedWord);
}

uint32_t FloodFill::firstClosedFrom(uint32_t i) const {
    // The plane ends in line pixels and has eight spare bytes, so this stops inside it.
    for (;; i += 8) {
        const uint64_t closed = closedBytes(load(plane.data() + i));
        if (closed) return i + static_cast<uint32_t>(__builtin_ctzll(closed) / 8);
    }
}

uint32_t FloodFill::firstOpenLeftOf(uint32_t i) const {
    // The last open index going left from i (open itself); rows start with line pixels.
    while (i >= 8) {
        const uint64_t closed = closedBytes(load(plane.data() + i - 8));
        if (closed) return i - 8 + static_cast<uint32_t>((63 - __builtin_clzll(closed)) / 8) + 1;
        i -= 8;
    }
    while (open(i - 1)) --i;
    return i;
}

uint32_t FloodFill::firstOpenFrom(uint32_t i, uint32_t end) const {
    // The first open index in [i, end], or end + 1.
    for (; i <= end; i += 8) {
        const uint64_t open = ~closedBytes(load(plane.data() + i)) & HIGH;
        if (open) {
            const uint32_t at = i + static_cast<uint32_t>(__builtin_ctzll(open) / 8);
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
        const uint32_t left = spans[k].first, right = spans[k].second & ~WHOLE_RUN;
        const size_t length = right - left + 1;
        if (!(spans[k].second & WHOLE_RUN)) {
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
    for (; written < tail; ++written) {
        const uint32_t index = queue[written];
        const uint32_t row = rowOf(index);
        const int x = static_cast<int>(index - row * rows) - pad;
        const int y = static_cast<int>(row) - pad;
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
    for (const auto& [start, lengthAndState] : undoSteps.back()) {
        const uint8_t was = static_cast<uint8_t>(lengthAndState & 0xFF);
        const uint32_t length = lengthAndState >> 8;
        const uint32_t row = start / rows;
        const int y = static_cast<int>(row) - pad;
        const int x0 = static_cast<int>(start - row * rows) - pad;
        rowsChanged(y, y);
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
