#pragma once
// The painting game's picture buffer and its time-sliced flood fill.
//
// The buffer holds the screen as read back: 4 bytes per pixel (red, green, blue, mark), rows
// bottom row first. classify() marks every pixel once: 254 paper (pure white), 128 near white
// (squared distance from white at most 3276: the anti-aliased edges of lines), anything else
// is line. A fill spreads breadth-first from a tapped pixel over the 4-neighbourhood of the
// `step` grid (plus configured links), through fillable pixels that do not have the paint yet,
// and changes only red, green and blue, so a painted area can be painted again.
//
// Soft edges: a line drawn smooth reads back as greys between the paper and its core, and
// only the lightest of them count as near white. The darker ones on the slope up to the core
// beside an area are the area's rim: they show the area's paint (and their own colour while
// it has none), so with the page's lines drawn over the painted buffer a fill meets its line
// with no pale ring. A hard-edged line has no rim; the fill never spreads from one.
//
// Speed: a fill first tries to finish inside its first slice with a span fill (whole runs of
// a row at a time, rows touched in order), which paints exactly the pixels the breadth-first
// spread would paint in the end. Only when that does not finish in the budget is its work
// undone and the fill spreads breadth-first from the tap, slice by slice, so whatever a child
// sees between slices is every pixel up to some distance from the tap (plus part of the next
// distance) — never a partial span fill. The span fill works on the one-byte state plane
// (16 states a step where there are vectors; a run's row above and below is looked at except
// under the run it came from) and writes the colours only at its end, row by row up the
// buffer and without reading it: a fillable pixel's mark is known from the classification,
// and long runs go to memory by streaming stores.
//
// Layout: beside the RGBA buffer a one-byte state plane (padded with line pixels
// all round, so the inner loop needs no bounds tests) says per pixel "line" or "fillable, with
// paint number k" (paints are numbered as they are first used; 0 is the read-back colour),
// and one bit "a link starts here". The fill queue is a flat array of plane indices that
// never wraps (a pixel is queued at most once per fill), and it doubles as the list of pixels
// whose colour still has to be written into the RGBA buffer: that happens at the end of every
// slice, so the buffer always shows exactly the pixels queued so far.
//
// Undo: a screen brackets each fill with beginUndoStep and endUndoStep. The step keeps only
// the pixels whose state the fill changed, as runs of one row with the state they had (8 bytes
// a run; a fill over a page's whole background is a few thousand runs), never the frame; the
// colours come back from the states (the paints, and for unpainted pixels a copy of the page
// as classified). At most UNDO_STEPS steps are kept, the oldest going first.
//
// Plain object, main thread only; owned by the painting screen.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

/// A pixel coordinate, ordered by x, then y (the key of the link maps).
struct point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator<(const point& other) const {
        return x < other.x || (x == other.x && y < other.y);
    }
    bool operator==(const point& other) const = default;
};

/// Links of one template: a fill that visits the key pixel also visits the value pixel.
using NeighbourMap = std::map<point, point>;

class FloodFill {
public:
    static constexpr uint8_t MARK_PAPER = 254;
    static constexpr uint8_t MARK_NEAR_WHITE = 128;
    /// Squared distances from white up to this are near white (the literal bound is < 3276.8).
    static constexpr int NEAR_WHITE_LIMIT = 3276;

    /// Milliseconds on a monotonic clock.
    using Clock = std::function<int64_t()>;

    FloodFill();

    /// Sizes the buffer for `width` × `height` pixels and the grid `step` (1 or 2). The
    /// buffer's content is undefined until written and classified.
    void init(int width, int height, int step);
    int width() const { return w; }
    int height() const { return h; }
    int step() const { return gridStep; }

    /// The RGBA+mark bytes, rows bottom row first (width × height × 4).
    uint8_t* pixels() { return rgba.data(); }
    const uint8_t* pixels() const { return rgba.data(); }
    size_t pixelsSize() const { return rgba.size(); }

    /// Sets every byte of the rectangle (columns x0.., rows y0.. from the bottom) to 255;
    /// the part outside the buffer is skipped.
    void whiten(int x0, int y0, int columns, int rows);
    /// Marks every pixel from its colour and rebuilds the state plane; forgets any fill.
    void classify();

    /// The links of the template shown (not owned; null for none). Link pixels outside the
    /// buffer never fire.
    void setLinks(const NeighbourMap* links);
    /// The paint of the next fills (red, green, blue; alpha is not used).
    void setColor(uint8_t red, uint8_t green, uint8_t blue);
    /// Replaces the clock of the budgets (tests step a virtual one).
    void setClock(Clock clock) { now = std::move(clock); }

    // The pixel steps, as the painting screen names them.
    /// True outside the buffer, or for a line pixel.
    bool border(int x, int y) const;
    /// The pixel (inside the buffer) has the paint.
    bool painted(int x, int y) const;
    /// Gives the pixel the paint (with step 2 also its 2 × 2 block, inside the buffer).
    void paint(int x, int y);
    /// Queues and paints the pixel unless it is a border or already painted.
    void addPoint(int x, int y);

    /// Starts a fill at (x, y), snapped down to the grid; nothing is spread yet.
    void start(int x, int y);
    /// Spreads the fill for at most `budgetMs` milliseconds; answers whether pixels are
    /// still waiting (the fill goes on in the next slice).
    bool incrementalFill(int budgetMs);
    /// The buffer rows whose colours changed since the last call (first row, row count; a
    /// count of 0 when none did), for uploading only those.
    std::pair<int, int> takeChangedRows();

    bool queueEmpty() const { return !spanFirst && head == tail; }
    /// Spreads the running fill to its end, however long that takes.
    void finish();

    /// Steps kept for undo.
    static constexpr size_t UNDO_STEPS = 10;
    /// Before a fill: remembers the states, to find what the fill changes.
    void beginUndoStep();
    /// After the fill (its queue empty): keeps what it changed as one step; a fill that changed
    /// nothing makes no step.
    void endUndoStep();
    /// Takes the last step back (states and colours); false when there is none.
    bool undo();
    size_t undoStepCount() const { return undoSteps.size(); }
    /// Bytes the kept steps hold.
    size_t undoBytes() const;
    /// Grid points painted by the running or last fill.
    size_t queuedCount() const { return spanPoints + tail; }

private:
    uint32_t planeIndex(int x, int y) const {
        return static_cast<uint32_t>((y + pad) * pw + x + pad);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    /// The span fill of a whole area within the budget; false (with its work undone) when
    /// it ran out.
    bool spanFill(int64_t t0, int budgetMs);
    void undoSpans();
    // Block-at-a-time searches of the plane (step 1).
    /// One bit per state of the block at p (16 states with vectors, else 8): set when closed.
    uint32_t closedMask(const uint8_t* p) const;
    uint32_t firstClosedFrom(uint32_t index) const;
    uint32_t firstOpenLeftOf(uint32_t index) const;
    uint32_t firstOpenFrom(uint32_t index, uint32_t end) const;
    uint64_t closedWord = 0;  // the paint's state in every byte (the form without vectors)
    /// The paint as a pixel word with a zero mark byte.
    uint32_t paintWord() const;
    bool open(uint32_t index) const {
        const uint8_t s = plane[index] & STATE_MASK;
        return s != 0 && s != current;  // 0: line
    }
    void writeQueuedColours();
    /// Gives the n pixels from buffer pixel `first` (one row, all fillable) the paint.
    void writePaint(size_t first, size_t n);
    void applyLinkBits();
    void clearLinkBits();
    uint8_t paintNumber(uint8_t red, uint8_t green, uint8_t blue);
    void compactPaints();

    int w = 0, h = 0, gridStep = 1;
    int pad = 1;  // line pixels around the plane: the grid step
    int pw = 0;   // plane row length: width + 2 × pad
    double inversePw = 1.0;
    /// The plane row of a plane index.
    uint32_t rowOf(uint32_t index) const;
    std::vector<uint8_t> rgba;
    // Low 7 bits: 0 line, otherwise 1 + paint number (paint 0 = the read-back colour).
    std::vector<uint8_t> plane;
    std::vector<uint32_t> queue;  // plane indices
    size_t head = 0, tail = 0, written = 0;
    // The span fill: whether the next slice tries it, its seed, the spans it marked (first and
    // last plane index) with the states they had, and the grid points it painted.
    bool spanFirst = false;
    uint32_t spanSeed = 0;
    /// A pixel whose run is still to be filled, the run that found it (first and last plane
    /// index; empty, first > last, for the tap and link ends) and the pixel's plane row.
    struct SpanSeed {
        uint32_t at, parentLeft, parentRight, row;
    };
    std::vector<SpanSeed> spanStack;
    /// A run the span fill marked: first and last plane index (the last carries WHOLE_RUN when
    /// its undo data is every state of it) and its plane row.
    struct Run {
        uint32_t left, right, row;
    };
    std::vector<Run> spans;
    std::vector<uint8_t> spanUndo;
    std::vector<uint32_t> spanRowStart;                    // for sorting the runs by row
    std::vector<std::pair<uint32_t, uint32_t>> spanOrder;  // the runs sorted by row
    size_t spanPoints = 0;
    int changedLow = INT32_MAX, changedHigh = -1;  // buffer rows written since the last take
    void rowsChanged(int low, int high) {
        changedLow = std::min(changedLow, low);
        changedHigh = std::max(changedHigh, high);
        stepLow = std::min(stepLow, low);
        stepHigh = std::max(stepHigh, high);
    }
    // Undo: the states before the running step, the page as classified, and the steps (each a
    // list of runs: first plane index, and length << 8 | the state the run had).
    std::vector<uint8_t> statesBefore;
    bool stepOpen = false;  // between beginUndoStep and endUndoStep
    // For undo, the colours of unpainted pixels: the pixels marked near white, one bit each,
    // and their colours as read back (pixel index, RGBA) in pixel order; paper is white.
    std::vector<uint64_t> nearWhite;
    std::vector<std::pair<uint32_t, uint32_t>> nearWhiteColours;
    uint32_t readBackColour(size_t pixel) const;
    // The soft edges of the lines (see rimFrom): each rim pixel (buffer pixel index) shows
    // the paint of the area pixel it follows (its plane index), or its own colour as read back
    // while that pixel has no paint. Sorted by pixel.
    struct Rim {
        uint32_t pixel, owner, readBack;
    };
    std::vector<Rim> rims;
    std::vector<uint64_t> rimSeen;  // one bit a pixel, while finding them
    /// How far a rim reaches into a line (rows or columns).
    static constexpr int RIM_DEPTH = 8;
    /// Rows between the row being marked and the row whose rims are looked for.
    static constexpr int RIM_LAG = RIM_DEPTH + 1;
    struct Climb {
        int x, y, d, depth;
        uint32_t owner;
    };
    std::vector<Climb> climbs;  // while finding rims
    bool isLineAt(int x, int y) const;
    uint32_t colourAt(int x, int y) const;
    bool onSlope(int x, int y, int d) const;
    void addRim(int x, int y, int d, int depth, uint32_t owner);
    /// The rim that starts at line pixel (x, y), beside an area, if it is on a slope.
    void rimFrom(int x, int y);
    void findRimsInRow(int y);
    /// Brings the rims near buffer rows low..high up to date with the pixels they follow.
    void paintRims(int low, int high);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> undoSteps;
    int stepLow = INT32_MAX, stepHigh = -1;  // buffer rows written since beginUndoStep
    std::vector<uint32_t> paints;            // paint number - 1 → 0xRRGGBB
    uint8_t current = 0;                     // state value of the current paint (1 + number)
    uint8_t color[3] = {0, 0, 0};
    const NeighbourMap* links = nullptr;
    std::unordered_map<uint32_t, uint32_t> linkTargets;  // plane index → plane index (inside)
    Clock now;

    static constexpr uint8_t LINK_BIT = 0x80;
    static constexpr uint8_t STATE_MASK = 0x7F;
};
