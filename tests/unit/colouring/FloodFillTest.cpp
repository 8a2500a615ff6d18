/*
 * Checks the flood fill on small pages built in memory, where each expected count can be worked
 * out by hand. A test draws lines as plain pixels, calls classify to turn alpha into a mark, then
 * paints and compares colours, marks and the number of queued pixels. Tests of the time slices
 * replace the clock with a counter that advances on every look, which makes the point where a
 * slice runs out independent of the machine.
 */
#include "Classes/games/colouring/FloodFill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/// A white page of w × h pixels; `lines` marks pixels as black line before classification.
class Page {
public:
    Page(int w, int h, int step = 1) {
        fill.init(w, h, step);
        fill.whiten(0, 0, w, h);
    }
    // Draw lines before classify, which reads the colour to decide the mark. Later calls change
    // the pixel without classifying it again.
    void line(int x, int y) {
        uint8_t* p = at(x, y);
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    }
    void verticalLine(int x) {
        for (int y = 0; y < fill.height(); ++y) line(x, y);
    }
    uint8_t* at(int x, int y) { return fill.pixels() + (size_t(y) * fill.width() + x) * 4; }
    // Alpha is left out because after classify it holds the mark, not opacity.
    bool red(int x, int y) { return at(x, y)[0] == 255 && at(x, y)[1] == 0 && at(x, y)[2] == 0; }
    void paintAt(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        fill.setColor(r, g, b);
        fill.start(x, y);
        // incrementalFill returns true while work is left, so this loop runs the fill to its end
        // however many slices it takes.
        while (fill.incrementalFill(1000)) {
        }
    }
    FloodFill fill;
};

// One pixel as read, and the alpha byte expected after classify.
struct ClassCase {
    uint8_t r, g, b, alpha;
    uint8_t mark;
};

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, MarksPaperNearWhiteAndLine) {
    const ClassCase c = GetParam();
    Page page(2, 1);
    uint8_t* p = page.at(0, 0);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.alpha;
    page.fill.classify();
    EXPECT_EQ(page.at(0, 0)[3], c.mark);
    // The marks 254 and 128 are the fillable ones; any other value counts as border, as the case
    // with alpha 77 shows.
    EXPECT_EQ(page.fill.border(0, 0), c.mark != 254 && c.mark != 128);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Classification,
    ::testing::Values(ClassCase{255, 255, 255, 255, 254},  // paper
                      ClassCase{254, 255, 255, 255, 128},  // squared distance 1
                      ClassCase{217, 221, 229, 255, 128},  // squared distance 3276: fillable
                      ClassCase{213, 227, 228, 255, 255},  // 3277: line, the mark stays as read
                      ClassCase{213, 227, 228, 77, 77}, ClassCase{0, 0, 0, 255, 255}));

TEST(FloodFill, LinesAndTheBufferEdgeStopAFill) {
    Page page(20, 10);
    page.verticalLine(10);
    page.fill.classify();
    page.paintAt(3, 3, 255, 0, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(page.red(x, y), x < 10) << x << "," << y;
            EXPECT_EQ(page.at(x, y)[3], x == 10 ? 255 : 254) << "marks never change";
        }
    // The line at column 10 leaves 10 columns of 10 rows on the left, each queued once.
    EXPECT_EQ(page.fill.queuedCount(), 100u);
}

TEST(FloodFill, RepaintsWithAnotherColourAndDoesNothingWithTheSame) {
    Page page(20, 10);
    page.verticalLine(10);
    page.fill.classify();
    page.paintAt(3, 3, 255, 0, 0);
    // The second fill starts from red, not paper, so an area is bounded by its marks and not by
    // its present colour. The count is that of the latest fill alone.
    page.paintAt(9, 9, 0, 0, 255);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(page.at(x, 5)[2], 255) << x;
    EXPECT_EQ(page.fill.queuedCount(), 100u);
    page.paintAt(0, 0, 0, 0, 255);
    EXPECT_EQ(page.fill.queuedCount(), 0u);
    page.paintAt(10, 4, 0, 255, 0);  // a line pixel
    EXPECT_EQ(page.fill.queuedCount(), 0u);
    // On a page 20 wide, x = 25 in row 4 would address the same bytes as (5, 5), a blue pixel that
    // could be filled, so the bounds must be checked before the pixel is looked up.
    page.paintAt(25, 4, 0, 255, 0);  // outside
    EXPECT_EQ(page.fill.queuedCount(), 0u);
}

TEST(FloodFill, APaintReachesUnderALinesSoftEdgeUpToItsCore) {
    // A line drawn smooth over the paper, as read back: near white, two greys, the black core,
    // and the same again on the other side.
    const uint8_t shades[12] = {255, 255, 255, 230, 200, 120, 0, 120, 200, 255, 255, 255};
    Page page(12, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = shades[x];
        }
    page.fill.classify();
    ASSERT_FALSE(page.fill.border(3, 1)) << "near white is fillable";
    ASSERT_TRUE(page.fill.border(4, 1)) << "the greys are line";
    // Gives the grey level, or -1 when red and blue differ, so a pixel painted red or blue can
    // never pass for a grey.
    auto shade = [&](int x, int y) {
        return page.at(x, y)[0] == page.at(x, y)[2] ? page.at(x, y)[0] : -1;
    };
    page.fill.beginUndoStep();
    page.paintAt(1, 1, 255, 0, 0);
    page.fill.endUndoStep();
    // Columns 0 to 3 are filled; the rim then goes on through 200 and 120 while the line gets
    // darker and stops before the core at column 6. The marks stay as classified, so the painted
    // rim is still border.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x <= 5; ++x)
            EXPECT_TRUE(page.red(x, y)) << "no pale rim at " << x << "," << y;
        EXPECT_EQ(shade(6, y), 0) << "the core keeps its colour";
        EXPECT_EQ(shade(7, y), 120) << "the other side is not this area's";
        EXPECT_EQ(shade(8, y), 200);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(page.at(x, y)[3], x >= 4 && x <= 8 ? 255 : x == 3 ? 128 : 254);
    }
    // Four fillable columns of three rows.
    EXPECT_EQ(page.fill.queuedCount(), 12u) << "the rim is painted, not filled from";
    page.fill.beginUndoStep();
    page.paintAt(10, 1, 0, 0, 255);
    page.fill.endUndoStep();
    for (int x = 7; x < 12; ++x)
        EXPECT_TRUE(page.at(x, 1)[0] == 0 && page.at(x, 1)[2] == 255) << "blue at " << x;
    EXPECT_TRUE(page.red(4, 1) && page.red(5, 1)) << "one side's rim stays its own";
    // Each undo takes back one step, the newest first: the blue side, then the red one.
    ASSERT_TRUE(page.fill.undo());
    EXPECT_EQ(shade(7, 1), 120) << "undo gives the rim its colour back";
    EXPECT_EQ(shade(8, 1), 200);
    ASSERT_TRUE(page.fill.undo());
    EXPECT_EQ(shade(4, 1), 200);
    EXPECT_EQ(shade(5, 1), 120);
}

TEST(FloodFill, ALinkPairFillsBothAreasFromEitherSide) {
    // One seed on each side of the line. The link is entered in both directions, so the fill can
    // cross from whichever end it reaches.
    for (const point seed : {point{2, 2}, point{15, 7}}) {
        Page page(20, 10);
        page.verticalLine(10);
        page.fill.classify();
        const NeighbourMap links{{point{5, 5}, point{14, 5}}, {point{14, 5}, point{5, 5}}};
        page.fill.setLinks(&links);
        page.paintAt(seed.x, seed.y, 255, 0, 0);
        EXPECT_TRUE(page.red(0, 0) && page.red(19, 9)) << seed.x;
        // The page has 200 pixels, less the 10 of the line.
        EXPECT_EQ(page.fill.queuedCount(), 190u);
    }
}

TEST(FloodFill, AnAreaThatFitsTheFirstSliceIsDoneInIt) {
    Page page(64, 48);
    page.verticalLine(20);
    page.fill.classify();
    int64_t clock = 0;
    // Each look at the clock costs 1 ms of the 100 ms slice. Finishing 2064 pixels in one slice
    // therefore means the clock is looked at far less often than once per pixel.
    page.fill.setClock([&clock] { return clock += 1; });
    page.fill.setColor(255, 0, 0);
    page.fill.start(40, 10);
    EXPECT_FALSE(page.fill.incrementalFill(100));
    EXPECT_EQ(page.fill.queuedCount(), 43u * 48u);
    EXPECT_TRUE(page.red(21, 47) && page.red(63, 0) && !page.red(19, 0));
}

TEST(FloodFill, TheSpanFillAndTheBreadthFirstSlicesPaintTheSamePixels) {
    // A speckled page with a link and an earlier paint in it: every way through it counts.
    auto makePage = [] {
        auto page = std::make_unique<Page>(97, 61);
        // The fixed seed gives both runs the same speckles, so their results can be compared pixel
        // by pixel.
        srand48(5);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x)
                if (lrand48() % 100 < 25) page->line(x, y);
        page->fill.classify();
        return page;
    };
    const NeighbourMap links{{point{3, 3}, point{90, 50}}, {point{90, 50}, point{3, 3}}};
    auto run = [&](bool slices) {
        auto page = makePage();
        page->fill.setLinks(&links);
        for (const point p : {point{3, 3}, point{90, 50}, point{40, 30}}) page->line(p.x, p.y);
        // The speckles may have covered the link ends or the blue seed. As classify has already
        // run, colour and paper mark are both set by hand.
        for (const point p : {point{3, 3}, point{90, 50}, point{40, 30}}) {
            uint8_t* px = page->at(p.x, p.y);
            px[0] = px[1] = px[2] = 255;
            px[3] = 254;
        }
        page->paintAt(40, 30, 0, 0, 255);
        int64_t clock = 0;
        // Set after the blue paint, so only the red fill is sliced. Each look adds 1000 ms, the
        // whole budget paintAt gives a slice.
        if (slices) page->fill.setClock([&clock] { return clock += 1000; });
        page->paintAt(3, 3, 255, 0, 0);
        std::vector<bool> red;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x) red.push_back(page->red(x, y));
        return std::make_pair(red, page->fill.queuedCount());
    };
    const auto spans = run(false), slices = run(true);
    // Equal pixels alone could hide one being queued twice, so the counts are compared too.
    EXPECT_EQ(spans.first, slices.first);
    EXPECT_EQ(spans.second, slices.second);
    EXPECT_GT(spans.second, 1000u) << "large enough for the span fill to run out in slices";
}

TEST(FloodFill, AColourAsLightAsThePaperCountsAsPaintedAlready) {
    Page page(8, 8);
    page.fill.classify();
    // White on untouched paper finds its colour already there, so nothing is queued.
    page.paintAt(3, 3, 255, 255, 255);
    EXPECT_EQ(page.fill.queuedCount(), 0u);
}

TEST(FloodFill, StepTwoVisitsTheGridAndPaintsBlocks) {
    Page page(9, 7, 2);
    page.fill.classify();
    page.paintAt(3, 3, 255, 0, 0);  // snapped to (2, 2)
    // The grid has columns 0, 2, 4, 6, 8 and rows 0, 2, 4, 6. The blocks at column 8 and row 6 are
    // cut off by the page edge.
    EXPECT_EQ(page.fill.queuedCount(), 5u * 4u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_TRUE(page.red(x, y)) << x << "," << y;
}

TEST(FloodFill, ASliceThatRunsOutLeavesABreadthFirstBall) {
    Page page(301, 301);
    page.fill.classify();
    int64_t clock = 0;
    page.fill.setClock([&clock] { return clock += 10; });  // every look costs 10 ms
    page.fill.setColor(255, 0, 0);
    page.fill.start(150, 150);
    // The first slice tries the whole area at once, runs out and leaves only the tap painted.
    ASSERT_TRUE(page.fill.incrementalFill(50));
    ASSERT_EQ(page.fill.queuedCount(), 1u);
    EXPECT_TRUE(page.red(150, 150));
    EXPECT_FALSE(page.red(151, 150));
    ASSERT_TRUE(page.fill.incrementalFill(50));
    // The farthest red pixel by steps along x and y, which is how far the front has come. Pixels
    // at exactly that distance may be only partly painted, so the check below covers the nearer
    // ones.
    int reached = 0;
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 301; ++x)
            if (page.red(x, y)) reached = std::max(reached, std::abs(x - 150) + std::abs(y - 150));
    // Keeps the check below from passing on little more than the tap itself.
    ASSERT_GT(reached, 2);
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 301; ++x) {
            if (std::abs(x - 150) + std::abs(y - 150) < reached) {
                ASSERT_TRUE(page.red(x, y)) << "every pixel nearer than the front is painted";
            }
        }
}

}  // namespace
