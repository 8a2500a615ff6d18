/*
 * Turns segments, dots and rectangles into flat-coloured triangles and sends them to the renderer.
 * Each shape call converts its colour to bytes and appends to _triangles in node space, which
 * stays filled across draws until clear(). draw() expands that list into _scratch with the node's
 * transform and displayed opacity applied, so moving or fading the node needs no shape added
 * again.
 */
#include "engine/render/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

Color4B toBytes(const Color4F& c) {
    auto b = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
    };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

/// Triangles per half circle: enough for a smooth edge at the radius.
int halfCircleSegments(float radius) {
    // The radius is truncated and then limited: 20.7 gives 20 triangles, 3 gives 8 and 100 gives
    // 48.
    return std::clamp(int(radius), 8, 48);
}

}  // namespace

DrawNode* DrawNode::create() {
    return engine::create<DrawNode>();
}

void DrawNode::addHalfDisc(const Vec2& centre, float radius, float startAngle,
                           const Color4B& color) {
    const int n = halfCircleSegments(radius);
    const float step = std::numbers::pi_v<float> / float(n);
    Vec2 previous = centre + Vec2(std::cos(startAngle), std::sin(startAngle)) * radius;
    for (int i = 1; i <= n; ++i) {
        const float a = startAngle + step * float(i);
        const Vec2 next = centre + Vec2(std::cos(a), std::sin(a)) * radius;
        // Each triangle starts at the exact point where the previous one ended, so the fan has no
        // cracks.
        _triangles.push_back({centre, previous, next, color});
        previous = next;
    }
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    const Vec2 d = to - from;
    const float length = d.length();
    // Dividing by a length near zero below would give a useless normal.
    if (length < 1e-4f) {
        drawDot(from, radius, color);
        return;
    }
    const Color4B c = toBytes(color);
    // Perpendicular to the segment and as long as the radius: (0,0) to (10,0) with radius 2 gives
    // (0,2).
    const Vec2 n = Vec2(-d.y, d.x) * (radius / length);
    // The body, then a half disc at each end (no overlap, so translucent colours stay even).
    _triangles.push_back({from + n, from - n, to - n, c});
    _triangles.push_back({from + n, to - n, to + n, c});
    const float a = std::atan2(d.y, d.x);
    const float quarter = std::numbers::pi_v<float> * 0.5f;
    // The fan sweeps half a turn, so starting a quarter turn before the outward direction centres
    // it on that direction.
    addHalfDisc(to, radius, a - quarter, c);
    addHalfDisc(from, radius, a + quarter, c);
}

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color) {
    const Color4B c = toBytes(color);
    addHalfDisc(position, radius, 0.f, c);
    addHalfDisc(position, radius, std::numbers::pi_v<float>, c);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Color4B c = toBytes(color);
    const Vec2 a = origin, b(destination.x, origin.y), d(origin.x, destination.y);
    _triangles.push_back({a, b, destination, c});
    _triangles.push_back({a, destination, d, c});
}

void DrawNode::clear() {
    _triangles.clear();
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (_triangles.empty()) return;
    const unsigned opacity = getDisplayedOpacity();
    _scratch.clear();
    _scratch.reserve(_triangles.size() * 3);
    for (const Triangle& t : _triangles) {
        Color4B c = t.color;
        // Integer scaling: alpha 128 at opacity 128 gives 16384 / 255 = 64.
        c.a = static_cast<uint8_t>(c.a * opacity / 255);
        for (const Vec2& p : {t.a, t.b, t.c}) _scratch.push_back({nodeToWorld.apply(p), c, Vec2()});
    }
    renderer.drawTriangles(_scratch.data(), _scratch.size(), nullptr);
}

}  // namespace engine
