/*
 * Draws finger strokes into a render texture and can take the most recent ones back. The listener
 * keeps one entry in pens for each finger that is down; moves extend that finger's stroke and
 * paint the new segment at once, and lifting hands the stroke to strokes. What renderTexture shows
 * can be rebuilt from base, then strokes, then the strokes still in pens, and undo relies on this,
 * so code that changes one of them must keep the others in step. On the way to the background both
 * surfaces are read out, and they are put back on return.
 */
#include "Classes/games/colouring/FreeDrawingScene.h"

#include <algorithm>
#include <cstring>

#include "Classes/scenes/Screen.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/DrawNode.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneManager.h"

FreeDrawingScene::FreeDrawingScene() = default;
FreeDrawingScene::~FreeDrawingScene() = default;

// The order matters: the visible size must be known before setupCanvas divides by it, and both
// surfaces must exist before changeBackgroundCallback clears them. The exit callback is handed
// over before frame is created, which works because the lambda reads frame when it is called.
bool FreeDrawingScene::init() {
    if (!Layer::init()) return false;
    prelude.open(this, GAME, [this] { frame->exitCallback(); });
    builder = prelude.getBuilder();
    config = &prelude.getConfig();
    frame = std::make_unique<ColouringFrame>(this, prelude, "DRAWING_");
    frame->requireNodes({"exit", "screenshot", "renderingTexture", "paintCanShadow",
                         "paintCanHeart", "dragList", "pageTurn", "prev", "next"},
                        GAME.layout);
    frame->registerCallbacks([this](const std::string& id) { changeBackgroundCallback(id); },
                             [this] { undoCallback(); });
    builder->addCallback("changeColor", [this](const std::string& id) { changeColorCallback(id); });
    frame->detachCanPictures();
    setupTouchListeners();

    const auto visible = engine::SceneManager::getInstance().getVisibleSize();
    visibleWidth = static_cast<unsigned>(visible.width);
    visibleHeight = static_cast<unsigned>(visible.height);
    setupCanvas();
    frame->countTemplates();
    frame->setCurrentTemplate(1);
    changeBackgroundCallback("prev");
    screen::playMusic(builder->getBundlePath() + "music/music.mp3");
    scheduleUpdate();
    traceRadius = config->getFloat("traceRadius");
    frame->setupDragList();
    frame->changeColorCallback("paintCan0");
    frame->listenToForeground([this] { listenToForeground(); });
    frame->listenToBackground([this] { saveDrawing(); });
    return true;
}

void FreeDrawingScene::setupCanvas() {
    // The surface has the frame's pixels (a stroke is as smooth on a large tablet as on a small
    // one) and is scaled to cover the visible screen; the brush draws in design units.
    const engine::Size pixels = engine::SceneManager::getInstance().getFrameSize();
    // At least one pixel, so that neither the surface size nor the scale factors below can become
    // zero.
    surfaceWidth = std::max(1, static_cast<int>(pixels.width));
    surfaceHeight = std::max(1, static_cast<int>(pixels.height));
    // With a visible width of 1024 and a frame 2048 pixels wide this is 2: the brush draws a point
    // at x = 100 on pixel 200, and the surface, scaled by 0.5, shows it at 100 again.
    const float toPixelsX = static_cast<float>(surfaceWidth) / static_cast<float>(visibleWidth);
    const float toPixelsY = static_cast<float>(surfaceHeight) / static_cast<float>(visibleHeight);
    renderTexture = engine::RenderTexture::create(surfaceWidth, surfaceHeight);
    renderTexture->setScale(1.0f / toPixelsX, 1.0f / toPixelsY);
    // Held by the RefPtr rather than by a parent node, as it is never added to the scene. It must
    // have the size of renderTexture, because undo copies it over that surface without scaling.
    base = engine::RenderTexture::create(surfaceWidth, surfaceHeight);
    brush = engine::DrawNode::create();
    brush->setScale(toPixelsX, toPixelsY);
    renderTexture->addChild(brush);
    renderTexture->getSprite()->getTexture()->setAntiAliasTexParameters();
    builder->getNodeById("renderingTexture")->addChild(renderTexture);
}

void FreeDrawingScene::setupTouchListeners() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 at = convertTouchToNodeSpace(touch);
        const auto role = frame->touchBegan(touch->getId(), at);
        if (!role) return false;
        // The drawing read out for the background is not needed once the child draws again.
        savedSurface = {};
        savedBase = {};
        // Stored before touchBegan looks it up; the lookup there would otherwise create a pen with
        // the default Picture role, even for a finger on the palette.
        pens[touch->getId()] = Pen{*role, Stroke{}};
        touchBegan(touch, at);
        return true;
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { touchMoved(touch); };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        touchEnded(touch, false);
    };
    listener->onTouchCancelled = [this](engine::Touch* touch, engine::Event*) {
        touchEnded(touch, true);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void FreeDrawingScene::touchBegan(engine::Touch* touch, const engine::Vec2& at) {
    Pen& pen = pens[touch->getId()];
    if (pen.role != ColouringFrame::Finger::Picture) return;
    const engine::Color4B& paint = frame->getCurrentColor();
    // The paint is fixed when the finger comes down, so choosing another can with a second finger
    // does not recolour a stroke under way.
    pen.stroke.colour =
        engine::Color4F{paint.r / 255.0f, paint.g / 255.0f, paint.b / 255.0f, paint.a / 255.0f};
    pen.stroke.points.push_back(at);  // where the first segment starts; nothing drawn yet
}

void FreeDrawingScene::touchMoved(engine::Touch* touch) {
    const auto found = pens.find(touch->getId());
    if (found == pens.end()) return;
    const engine::Vec2 at = convertTouchToNodeSpace(touch);
    if (found->second.role == ColouringFrame::Finger::Palette)
        frame->paletteTouchMoved(at.x);
    else if (found->second.role == ColouringFrame::Finger::Picture)
        extend(found->second, at);
}

void FreeDrawingScene::touchEnded(engine::Touch* touch, bool cancelled) {
    const auto found = pens.find(touch->getId());
    if (found == pens.end()) return;
    // The pen leaves the map before its stroke is kept, so a redraw by undo never finds the same
    // stroke in both pens and strokes.
    Pen pen = std::move(found->second);
    pens.erase(found);
    const engine::Vec2 at = convertTouchToNodeSpace(touch);
    switch (pen.role) {
        case ColouringFrame::Finger::Palette:
            if (cancelled)
                frame->paletteTouchCancelled();
            else
                frame->paletteTouchEnded(at.x, at.y, touch->getLocationInView().x);
            break;
        case ColouringFrame::Finger::Picture:
            // A cancelled touch gets no last point, but the segments already on the surface still
            // become an undo step.
            if (!cancelled) extend(pen, at);
            // A stroke with a single point has drawn nothing; keeping it would cost an undo press
            // that changes nothing on the screen. A tap passes, since its lift adds the second
            // point.
            if (pen.stroke.points.size() > 1) keep(std::move(pen.stroke));
            break;
        case ColouringFrame::Finger::Idle:
            break;
    }
}

void FreeDrawingScene::extend(Pen& pen, const engine::Vec2& at) {
    pen.stroke.points.push_back(at);
    // Draws just the newest segment: with 3 points after the push, from is 1 and the segment from
    // point 1 to point 2 is added.
    drawStroke(renderTexture, pen.stroke, pen.stroke.points.size() - 2);
    frame->countUse();
}

void FreeDrawingScene::drawStroke(engine::RenderTexture* target, const Stroke& stroke,
                                  size_t from) {
    // A stroke of n points is n - 1 round-ended segments (the first point is where the finger
    // came down, so a tap is one segment of length 0: a dot).
    if (stroke.points.size() < 2) return;
    // One brush serves both surfaces and every stroke, so it is emptied before use and again
    // afterwards. The target is not cleared, so segments add to what it already shows.
    brush->clear();
    for (size_t i = from; i + 1 < stroke.points.size(); ++i)
        brush->drawSegment(stroke.points[i], stroke.points[i + 1], traceRadius, stroke.colour);
    target->begin();
    target->visitNode(brush);
    target->end();
    brush->clear();
}

// The eleventh finished stroke pushes the first one into base, where undo can no longer reach it.
// Oldest first keeps the layering right, and renderTexture needs no redraw because it shows that
// stroke already.
void FreeDrawingScene::keep(Stroke stroke) {
    strokes.push_back(std::move(stroke));
    if (strokes.size() <= UNDO_STEPS) return;
    drawStroke(base.get(), strokes.front());
    strokes.pop_front();
}

// Nothing is cleared first, so the old content disappears because the source is opaque and equally
// large; base qualifies, as it starts as solid white.
void FreeDrawingScene::copyInto(engine::RenderTexture* target, engine::RenderTexture* source) {
    target->begin();
    target->visitNode(source->getSprite());
    target->end();
}

void FreeDrawingScene::undoCallback() {
    if (strokes.empty()) {
        frame->playCant();
        return;
    }
    strokes.pop_back();
    copyInto(renderTexture, base.get());
    for (const Stroke& stroke : strokes) drawStroke(renderTexture, stroke);
    // The copy of base also wiped the strokes of fingers still down. Pens with fewer than two
    // points, such as palette fingers, are skipped by drawStroke.
    for (const auto& [id, pen] : pens) drawStroke(renderTexture, pen.stroke);
}

size_t FreeDrawingScene::undoBytes() const {
    size_t bytes = 0;
    for (const Stroke& stroke : strokes)
        bytes += sizeof(Stroke) + stroke.points.size() * sizeof(engine::Vec2);
    return bytes;
}

void FreeDrawingScene::clearSurface() {
    renderTexture->clear(1.0f, 1.0f, 1.0f, 1.0f);
    // Cleared together with the visible surface and the list; otherwise the next undo would bring
    // the erased drawing back.
    base->clear(1.0f, 1.0f, 1.0f, 1.0f);
    strokes.clear();
    for (auto& [id, pen] : pens)
        if (!pen.stroke.points.empty())
            pen.stroke.points.erase(pen.stroke.points.begin(), pen.stroke.points.end() - 1);
}

void FreeDrawingScene::changeBackgroundCallback(const std::string& argument) {
    clearSurface();
    frame->cycleTemplate(argument);
}

void FreeDrawingScene::update(float dt) {
    if (!frame->isTouchOnPalette()) frame->paletteMotion(dt);
    frame->screenshotStep();
}

// Both surfaces are needed, because undo after the return starts from base. The strokes stay in
// memory as points and need no saving.
void FreeDrawingScene::saveDrawing() {
    savedSurface = renderTexture->readPixels();
    savedBase = base->readPixels();
}

namespace {
/// Covers `target` with `pixels` (RGBA rows bottom first, as read out); nothing when the
/// size does not match.
void putPixels(engine::RenderTexture* target, const std::vector<uint8_t>& pixels, int width,
               int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    // Also covers an empty read-out, which would otherwise be indexed below.
    if (pixels.size() != row * static_cast<size_t>(height)) return;
    std::vector<uint8_t> topFirst(pixels.size());
    // Turns the row order round: with a height of 3, source row 0 goes to row 2, row 1 stays and
    // row 2 goes to row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&topFirst[row * static_cast<size_t>(height - 1 - y)], &pixels[row * y], row);
    engine::Texture2D* texture = engine::Texture2D::createWithData(topFirst.data(), width, height);
    texture->setOpaque(true);
    engine::Sprite* picture = engine::Sprite::createWithTexture(texture);
    picture->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    target->begin();
    target->visitNode(picture);
    target->end();
}
}  // namespace

void FreeDrawingScene::listenToForeground() {
    if (savedSurface.empty()) {
        // Lost with nothing read out before: a white page rather than garbage.
        clearSurface();
        return;
    }
    putPixels(renderTexture, savedSurface, surfaceWidth, surfaceHeight);
    putPixels(base.get(), savedBase, surfaceWidth, surfaceHeight);
    savedSurface.clear();
    savedBase.clear();
}
