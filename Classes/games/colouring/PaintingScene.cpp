/*
 * Lets a child colour in a page by tapping it. The first finger lifted after a page turn reads the
 * screen back into the FloodFill buffer; from then on taps paint in that buffer, and a canvas
 * sprite over the page shows it. A tap runs a first slice of the fill, and update carries on slice
 * by slice until the queue is empty. Two flags hold this together: pictureLoaded says that the
 * buffer belongs to the page shown, and filling that an undo step is open, which completeFill must
 * close before another fill, undo or page turn.
 */
#include "Classes/games/colouring/PaintingScene.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Classes/scenes/Screen.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/System.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneManager.h"

namespace {
const char* const kTag = "PaintingScene";
}  // namespace

PaintingScene::PaintingScene() = default;
PaintingScene::~PaintingScene() = default;

// The order matters: the links are converted with the scale and pixel size that initPicture sets,
// for as many templates as countTemplates found, and the first page change then picks its links
// from the maps already filled.
bool PaintingScene::init() {
    if (!Layer::init()) return false;
    System* system = System::getInstance();
    // With 2 the fill works on every second pixel and row and paints blocks of 2 × 2;
    // checkLargeArea has to allow for that.
    step = system->getOS() == 2 ? 2 : 1;
    prelude.open(this, GAME, [this] { frame->exitCallback(); });
    builder = prelude.getBuilder();
    config = &prelude.getConfig();
    bundleDir = prelude.getBundleDir();
    frame = std::make_unique<ColouringFrame>(this, prelude, "PAINTING_");
    frame->requireNodes({"exit", "screenshot", "paintingSprite", "paintCanShadow", "paintCanHeart",
                         "dragList", "pageTurn", "prev", "next"},
                        GAME.layout);

    canvas = engine::Sprite::create();
    builder->getNodeById("paintingSprite")->addChild(canvas);
    frame->registerCallbacks([this](const std::string& id) { changeBackgroundCallback(id); },
                             [this] { undoCallback(); });
    frame->detachCanPictures();
    setupTouchListeners();

    frame->countTemplates();
    initPicture();
    loadNonAdjacentNeighbors();
    frame->setCurrentTemplate(1);
    changeBackgroundCallback("prev");
    screen::playMusic(builder->getBundlePath() + "music/music.mp3");
    scheduleUpdate();
    frame->listenToForeground([this] { listenToForeground(); });
    frame->setupDragList();
    frame->changeColorCallback("paintCan0");
    frame->spinIn(-engine::SceneManager::getInstance().getVisibleSize().width);
    return true;
}

void PaintingScene::setupTouchListeners() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        return touchBegan(touch);
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { touchMoved(touch); };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { touchEnded(touch); };
    // A cancelled touch on the picture starts no fill and does not cause the page to be read back.
    listener->onTouchCancelled = [this](engine::Touch* touch, engine::Event*) {
        const auto finger = fingers.find(touch->getId());
        if (finger == fingers.end()) return;
        if (finger->second == ColouringFrame::Finger::Palette) frame->paletteTouchCancelled();
        fingers.erase(finger);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

bool PaintingScene::touchBegan(engine::Touch* touch) {
    const auto finger = frame->touchBegan(touch->getId(), convertTouchToNodeSpace(touch));
    if (!finger) return false;
    fingers[touch->getId()] = *finger;
    return true;
}

// A finger on the picture needs no tracking: the place where it lifts decides what is filled.
void PaintingScene::touchMoved(engine::Touch* touch) {
    const auto finger = fingers.find(touch->getId());
    if (finger != fingers.end() && finger->second == ColouringFrame::Finger::Palette)
        frame->paletteTouchMoved(convertTouchToNodeSpace(touch).x);
}

void PaintingScene::touchEnded(engine::Touch* touch) {
    const auto found = fingers.find(touch->getId());
    if (found == fingers.end()) return;
    const ColouringFrame::Finger finger = found->second;
    fingers.erase(found);
    // The page has to be on the screen before it can be read back, so this waits for the first
    // lift after a page turn, whatever that finger was doing, and happens once a page.
    if (!pictureLoaded) {
        pictureLoaded = true;
        loadPicture();
    }
    const engine::Vec2 at = convertTouchToNodeSpace(touch);
    switch (finger) {
        case ColouringFrame::Finger::Palette:
            frame->paletteTouchEnded(at.x, at.y, touch->getLocationInView().x);
            break;
        case ColouringFrame::Finger::Picture:
            // The controls read as paper: a finger lifting on them starts no fill.
            if (frame->onControls(at)) break;
            {
                // The buffer is laid out in screen pixels, so the target comes from the view
                // position and not from the node position used for the controls.
                const point target = bufferPoint(touch->getLocationInView());
                floodFill(target.x, target.y);
            }
            // Counts the tap even when it lands on a line and paints nothing.
            frame->countUse();
            break;
        case ColouringFrame::Finger::Idle:
            break;
    }
}

// View coordinates run down from the top and buffer rows up from the bottom, hence the
// subtraction. With a scale of 0.5 and 1536 rows, the view point (100.7, 200) becomes x = 100 /
// 0.5 = 200 and y = 1536 - 400 = 1136.
point PaintingScene::bufferPoint(const engine::Vec2& view) const {
    return point{static_cast<int32_t>(std::trunc(std::trunc(view.x) / scale)),
                 pixelsHeight - static_cast<int32_t>(std::trunc(view.y / scale))};
}

void PaintingScene::initPicture() {
    const auto& manager = engine::SceneManager::getInstance();
    pixelsWidth = static_cast<int>(manager.getFrameSize().width);
    pixelsHeight = static_cast<int>(manager.getFrameSize().height);
    visibleWidth = static_cast<unsigned>(manager.getVisibleSize().width);
    visibleHeight = static_cast<unsigned>(manager.getVisibleSize().height);
    // Design units per pixel, taken from the widths and used for both axes: 1024 units over 2048
    // pixels give 0.5.
    scale = static_cast<float>(visibleWidth) / static_cast<float>(pixelsWidth);
    fill.init(pixelsWidth, pixelsHeight, step);
}

void PaintingScene::loadPicture() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    std::vector<uint8_t> frameBytes;
    if (renderer) frameBytes = renderer->readPixels(0, 0, pixelsWidth, pixelsHeight);
    // The sizes must agree exactly, since the copy writes as many bytes as were read straight into
    // the fill's buffer.
    if (frameBytes.size() == fill.pixelsSize()) {
        std::copy(frameBytes.begin(), frameBytes.end(), fill.pixels());
    } else {
        // Without a frame to read there is nothing to colour in; a blank page still fills.
        ENGINE_LOGW(kTag, "the screen could not be read back; the page is blank");
        fill.whiten(0, 0, pixelsWidth, pixelsHeight);
    }
    canvas->setTextureRect(engine::Rect(0.0f, 0.0f, static_cast<float>(pixelsWidth),
                                        static_cast<float>(pixelsHeight)));
    canvas->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    // Must come before classify, which marks pixels by their colour: the pictures of the controls
    // would otherwise count as lines and stop a fill.
    overridePictureUIElements();
    fill.classify();
}

void PaintingScene::overridePictureUIElements() {
    auto px = [this](float units) {
        // Negative edges are clamped first, as converting a negative float to unsigned is
        // undefined. With a scale of 0.5, a box from x = -10 to 60 gives x0 = 0 and 120 columns;
        // whiten cuts off what lies beyond the far edges.
        return static_cast<int>(static_cast<unsigned>(std::max(units, 0.0f) / scale));
    };
    for (const engine::Rect& box : frame->controlBoxes()) {
        const int x0 = px(box.getMinX()), y0 = px(box.getMinY());
        fill.whiten(x0, y0, px(box.getMaxX()) - x0, px(box.getMaxY()) - y0);
    }
}

void PaintingScene::drawPicture() {
    // Before the page is read back the buffer holds nothing of it: the canvas stays hidden.
    if (!pictureLoaded) return;
    // The buffer's rows go up the screen; the texture takes them as they are and the canvas's
    // negative y scale turns them the right way up. Only the rows painted since the last
    // upload travel.
    const auto [firstRow, rows] = fill.takeChangedRows();
    if (!canvasTexture) {
        // The first upload sends the whole buffer, so the row range just taken can be dropped.
        canvasTexture = engine::Texture2D::createWithData(fill.pixels(), pixelsWidth, pixelsHeight);
        // The fourth byte is the pixel's mark, not a transparency: edges are painted solid.
        canvasTexture->setOpaque(true);
        canvas->setTexture(canvasTexture.get());
    } else if (rows > 0) {
        // Whole rows are sent, so the data starts at a row boundary: for firstRow 100 and a width
        // of 2048 that is byte 100 × 2048 × 4 = 819200.
        canvasTexture->update(
            fill.pixels() + static_cast<size_t>(firstRow) * pixelsWidth * 4,
            engine::Rect(0.0f, static_cast<float>(firstRow), static_cast<float>(pixelsWidth),
                         static_cast<float>(rows)));
    }
    canvas->setTextureRect(engine::Rect(0.0f, 0.0f, static_cast<float>(pixelsWidth),
                                        static_cast<float>(pixelsHeight)));
    // Puts the sprite's origin at the top left, because the negative y scale makes it extend
    // downwards. For 2048 × 1536 pixels at 0.5 the position is (-512, 384) and the far corner
    // (512, -384), centred on the parent's origin.
    canvas->setPosition(-static_cast<float>(pixelsWidth) * scale * 0.5f,
                        static_cast<float>(pixelsHeight) * scale * 0.5f);
    canvas->setScale(scale, -scale);
    canvas->setVisible(true);
}

void PaintingScene::floodFill(int x, int y) {
    screen::playEffect(bundleDir + "/painting/snd/relleno_figuras_" +
                       std::to_string(lrand48() % 4) + ".wav");
    // The fill still spreading goes to its end first: a new tap never leaves it half done.
    finishRunningFill();
    const engine::Color4B& paint = frame->getCurrentColor();
    // Set after the running fill has ended, which would otherwise finish in the new paint.
    fill.setColor(paint.r, paint.g, paint.b);
    filling = true;
    largeAreaPlayed = false;
    fill.beginUndoStep();
    fill.start(x, y);
    // A small area can be done within this slice, but nothing is drawn here: filling stays true
    // and the next fillStep finds the queue empty, draws and closes the step.
    incrementalFill(FIRST_BUDGET_MS);
    checkLargeArea();
}

// Has no time budget, so a large area can hold up the frame; in return the caller finds no open
// undo step.
void PaintingScene::finishRunningFill() {
    if (!filling) return;
    fill.finish();
    completeFill();
}

// Needs an empty queue, because endUndoStep compares the finished states with those from before
// the fill; both callers make sure of it. The last area check catches a fill that crosses the
// threshold in its final slice.
void PaintingScene::completeFill() {
    drawPicture();
    fill.endUndoStep();
    checkLargeArea();
    filling = false;
}

void PaintingScene::checkLargeArea() {
    if (largeAreaPlayed) return;
    // Grid points turned into pixels: with a step of 2, 1000 points stand for 4000 pixels.
    const double painted = static_cast<double>(fill.queuedCount()) * step * step;
    if (painted <= LARGE_AREA_SHARE * pixelsWidth * pixelsHeight) return;
    largeAreaPlayed = true;
    screen::playEffect(bundleDir + "/painting/snd/relleno_fondo.wav");
}

void PaintingScene::undoCallback() {
    // Ending the running fill first makes it a complete step, so the button takes back that fill
    // as a whole and not the one before it.
    finishRunningFill();
    // After a page turn the buffer still holds the previous page until the next read-back, so undo
    // must not touch it; the flag is tested first for that reason.
    if (!pictureLoaded || !fill.undo()) {
        frame->playCant();
        return;
    }
    drawPicture();
}

void PaintingScene::incrementalFill(int budgetMs) {
    // The answer is dropped, since fillStep asks queueEmpty() in the next frame.
    fill.incrementalFill(budgetMs);
}

void PaintingScene::fillStep(float dt) {
    if (!filling) return;
    redrawTimer += dt;
    // Tested before spreading, so the frame after the last slice does the final draw and no
    // further filling.
    if (fill.queueEmpty()) {
        redrawTimer = 0.0f;
        completeFill();
        return;
    }
    // Uploads are spaced out by this timer while the spreading itself goes on every frame, which
    // leaves more of the frame to the fill.
    if (redrawTimer >= REDRAW_SECONDS) {
        drawPicture();
        redrawTimer = 0.0f;
    }
    incrementalFill(FRAME_BUDGET_MS);
    checkLargeArea();
}

void PaintingScene::loadNonAdjacentNeighbors() {
    for (int t = 0; t < frame->getTemplateCount(); ++t) {
        std::istringstream numbers(config->getString("neighbors_" + std::to_string(t)));
        std::vector<long> values;
        long value = 0;  // signed: links left of or below the centre are negative
        while (numbers >> value) values.push_back(value);
        // Four numbers make one link, x and y of each end. Leftovers are ignored: from "10 20 30
        // 40 50" comes one link, and the 50 is dropped. A missing pair of ends therefore cannot
        // read past the list.
        for (size_t i = 0; i + 4 <= values.size(); i += 4) {
            const point a{static_cast<int32_t>(values[i]), static_cast<int32_t>(values[i + 1])};
            const point b{static_cast<int32_t>(values[i + 2]), static_cast<int32_t>(values[i + 3])};
            addNonAdjacentNeighbor("template" + std::to_string(t), a, b, true);
        }
    }
}

void PaintingScene::addNonAdjacentNeighbor(const std::string& templateName, const point& a,
                                           const point& b, bool both) {
    // Configured points are design units from the page's centre. With a scale of 0.5 and a width
    // of 2048, x = -100 becomes -200 + 1024 = 824.
    auto toBuffer = [this](const point& p) {
        return point{static_cast<int32_t>(static_cast<float>(p.x) / scale +
                                          static_cast<float>(pixelsWidth / 2)),
                     static_cast<int32_t>(static_cast<float>(p.y) / scale +
                                          static_cast<float>(pixelsHeight / 2))};
    };
    NeighbourMap& links = neighbourMaps[templateName];
    const point pa = toBuffer(a), pb = toBuffer(b);
    // A pixel has one link at most: a later entry with the same start replaces the earlier one,
    // and the way back can replace one as well.
    links[pa] = pb;
    if (both) links[pb] = pa;
    // When the page shown gains a link, the map is handed over again so that the fill takes the
    // addition in.
    if (&links == currentNeighbours) fill.setLinks(currentNeighbours);
}

void PaintingScene::changeBackgroundCallback(const std::string& argument) {
    // A page turn during a fill is ignored, which keeps the open undo step and the buffer on one
    // page.
    if (filling) return;
    frame->cycleTemplate(argument);
    // The canvas would otherwise cover the new page and be read back in its place.
    canvas->setVisible(false);
    pictureLoaded = false;
    currentNeighbours = &neighbourMaps["template" + std::to_string(frame->getCurrentTemplate())];
    fill.setLinks(currentNeighbours);
}

void PaintingScene::update(float dt) {
    fillStep(dt);
    if (!frame->isTouchOnPalette()) frame->paletteMotion(dt);
    frame->screenshotStep();
}
