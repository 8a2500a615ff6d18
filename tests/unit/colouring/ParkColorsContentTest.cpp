// The shipped "PARK_COLORS" pages checked as a child would find them: every link of every
// template starts and ends on paper a fill can reach, and joins two areas the page's lines
// keep apart (a link inside one area would do nothing; one ending on a line never fires).

#include <gtest/gtest.h>

#include <string>

#include "Classes/games/colouring/PaintingScene.h"
#include "Classes/scenes/Screen.h"
#include "ColouringSceneFixture.h"

namespace {

class ParkColorsContent : public ColouringSceneFixture {};

/// Whether a fill from `from` over `page` (as classified) reaches `to`, with `links` or none.
bool reaches(const FloodFill& page, const point& from, const point& to, const NeighbourMap* links) {
    FloodFill probe;
    probe.init(page.width(), page.height(), page.step());
    std::copy(page.pixels(), page.pixels() + page.pixelsSize(), probe.pixels());
    probe.classify();
    probe.setLinks(links);
    probe.setColor(1, 2, 3);
    probe.start(from.x, from.y);
    probe.finish();
    return probe.painted(to.x, to.y);
}

TEST_F(ParkColorsContent, EveryLinkJoinsTwoAreasFromFillablePixels) {
    installBundle();
    show(screen::makeScene<PaintingScene>());
    auto* scene = screenLayer<PaintingScene>();
    ASSERT_NE(scene, nullptr);
    const int templates = scene->getFrame().getTemplateCount();
    ASSERT_EQ(templates, 6);
    int links = 0;
    for (int t = 0; t < templates; ++t) {
        if (t > 0) press(scene, "changeBackground", "next");
        ASSERT_EQ(scene->getFrame().getCurrentTemplate(), t);
        frames(2);
        scene->loadPicture();
        const FloodFill& page = scene->getFill();
        const std::string name = "template" + std::to_string(t);
        const auto found = scene->getNeighbourMaps().find(name);
        if (found == scene->getNeighbourMaps().end()) continue;
        for (const auto& [a, b] : found->second) {
            SCOPED_TRACE(name + " link (" + std::to_string(a.x) + ", " + std::to_string(a.y) +
                         ") → (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ")");
            ++links;
            EXPECT_FALSE(page.border(a.x, a.y)) << "its start is on a line or off the page";
            EXPECT_FALSE(page.border(b.x, b.y)) << "its end is on a line or off the page";
            EXPECT_FALSE(reaches(page, a, b, nullptr)) << "both ends lie in one area already";
            EXPECT_TRUE(reaches(page, a, b, &found->second)) << "the link does not carry a fill";
        }
    }
    EXPECT_EQ(links, 6) << "the car's pair and the butterfly's two pairs, both ways";
}

}  // namespace
