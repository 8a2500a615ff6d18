/*
 * Checks rectangle and affine transform arithmetic against results worked out by hand. Results
 * that pass through rotations or an inverse are compared with a tolerance, and those made of small
 * whole numbers exactly.
 */
#include <gtest/gtest.h>

#include "engine/base/Types.h"

namespace engine {
namespace {

void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.getMinX(), expected.getMinX(), 1e-4f);
    EXPECT_NEAR(actual.getMinY(), expected.getMinY(), 1e-4f);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-4f);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-4f);
}

TEST(AffineTransform, ApplyToRectGivesTheAxisAlignedBoxOfTheCorners) {
    // A quarter turn: (x, y) -> (-y, x), then moved by (10, 0).
    const AffineTransform quarter{0.f, 1.f, -1.f, 0.f, 10.f, 0.f};
    // The corners go to (10, 0), (10, 4), (8, 4) and (8, 0), so width and height swap.
    expectNear(quarter.apply(Rect(0, 0, 4, 2)), Rect(8, 0, 2, 4));
    // 45 degrees: a unit square becomes a diamond √2 wide and high.
    const float h = std::sqrt(0.5f);
    const AffineTransform diagonal{h, h, -h, h, 0.f, 0.f};
    expectNear(diagonal.apply(Rect(0, 0, 1, 1)), Rect(-h, 0, 2 * h, 2 * h));
}

TEST(AffineTransform, ThenAppliesThisFirst) {
    const AffineTransform scale{2.f, 0.f, 0.f, 2.f, 0.f, 0.f};
    const AffineTransform move{1.f, 0.f, 0.f, 1.f, 5.f, 0.f};
    // Scaling first gives (2, 2), then (7, 2); moving first gives (6, 1), then (12, 2).
    EXPECT_EQ(scale.then(move).apply(Vec2(1, 1)), Vec2(7, 2));
    EXPECT_EQ(move.then(scale).apply(Vec2(1, 1)), Vec2(12, 2));
}

TEST(AffineTransform, InverseUndoesTheTransform) {
    // The determinant is 0.5 * 1.2 + 0.3 * 0.7 = 0.81, so an inverse exists.
    const AffineTransform t{0.5f, 0.3f, -0.7f, 1.2f, 14.f, -3.f};
    const Vec2 p(3.5f, -8.f);
    const Vec2 back = t.inverse().apply(t.apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
}

TEST(Rect, EdgesCountAsInside) {
    const Rect r(0, 0, 10, 5);
    EXPECT_TRUE(r.containsPoint(Vec2(10, 5)));
    EXPECT_TRUE(r.containsPoint(Vec2(0, 0)));
    EXPECT_FALSE(r.containsPoint(Vec2(10.01f, 2)));
    // The rectangles share just the corner (10, 5).
    EXPECT_TRUE(r.intersectsRect(Rect(10, 5, 3, 3)));
    EXPECT_FALSE(r.intersectsRect(Rect(11, 0, 3, 3)));
}

}  // namespace
}  // namespace engine
