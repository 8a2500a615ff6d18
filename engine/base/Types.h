/*
 * Small structs copied by value that hold no resources and check no input. A Rect is built from a
 * Vec2 corner and a Size, and AffineTransform maps both points and rectangles from one coordinate
 * space to another. Transforms are chained with then() and undone with inverse(). Comparison is
 * exact, member by member, so floats reached through different sums may differ.
 */
#pragma once
// Value types shared by the whole engine: points, sizes, rectangles, colours, 2-D transforms.
// Coordinates are design units, y up, unless a function says otherwise.

#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2& o) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
};

struct Size {
    float width = 0.f;
    float height = 0.f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size& o) const = default;
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
};

// The origin is the minimum corner, the bottom left with y up. With a negative width or height the
// minimum lies beyond the maximum, and containsPoint() then finds nothing inside.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect& o) const = default;

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    /// Edges count as inside.
    constexpr bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    constexpr bool intersectsRect(const Rect& r) const {
        // Shared edges count as overlap: where the y ranges meet, a box over x 0 to 10 intersects
        // one starting at x 10, since 10 < 10 is false.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B& o) const = default;
    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW;
};
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B& o) const = default;
};

/// Colour with float channels in 0..1.
struct Color4F {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color4F& o) const = default;
};

/// Row-vector 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // then() and inverse() return brace lists in this field order, so reordering the fields would
    // silently change their results. The defaults are the identity.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static constexpr AffineTransform identity() { return {}; }
    constexpr Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// First this, then `next` (next ∘ this).
    constexpr AffineTransform then(const AffineTransform& n) const {
        // Order matters: moving by 5 and then doubling takes x = 1 to 12, with tx = 5 * 2 = 10;
        // doubling first gives 7.
        return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c,
                c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    AffineTransform inverse() const {
        const float det = a * d - b * c;
        // A zero determinant has no inverse; k = 0 then yields a transform that sends points to
        // (0, 0). For a scale of 2 with tx = 10, det is 4 and the result has a = 0.5 and tx = -5,
        // taking 16 back to 3.
        const float k = det != 0.f ? 1.f / det : 0.f;
        return {k * d, -k * b, -k * c, k * a, k * (c * ty - d * tx), k * (b * tx - a * ty)};
    }
    /// Axis-aligned box around the transformed rectangle.
    Rect apply(const Rect& r) const;
};

}  // namespace engine
