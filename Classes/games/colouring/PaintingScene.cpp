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

bool PaintingScene::init() {
    if (!Layer::init()) return false;
    System* system = System::getInstance();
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
    frame->registerCallbacks([this](const std::string& id) { changeBackgroundCallback(id); });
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
    frame->setPaletteVelocity(-engine::SceneManager::getInstance().getVisibleSize().width);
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
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

bool PaintingScene::touchBegan(engine::Touch* touch) {
    return frame->touchBegan(convertTouchToNodeSpace(touch));
}

void PaintingScene::touchMoved(engine::Touch* touch) {
    if (frame->isTouchOnPalette()) frame->paletteTouchMoved(convertTouchToNodeSpace(touch).x);
}

void PaintingScene::touchEnded(engine::Touch* touch) {
    if (!pictureLoaded) {
        pictureLoaded = true;
        loadPicture();
    }
    const engine::Vec2 at = convertTouchToNodeSpace(touch);
    if (frame->isTouchOnPalette()) {
        frame->paletteTouchEnded(at.x, at.y, touch->getLocationInView().x);
    } else {
        const point target = bufferPoint(touch->getLocationInView());
        floodFill(target.x, target.y);
        frame->countUse();
    }
    frame->setTouchOnPalette(false);
}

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
    scale = static_cast<float>(visibleWidth) / static_cast<float>(pixelsWidth);
    fill.init(pixelsWidth, pixelsHeight, step);
}

void PaintingScene::loadPicture() {
    engine::Renderer* renderer = engine::Renderer::getInstance();
    std::vector<uint8_t> frameBytes;
    if (renderer) frameBytes = renderer->readPixels(0, 0, pixelsWidth, pixelsHeight);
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
    overridePictureUIElements();
    fill.classify();
}

void PaintingScene::overridePictureUIElements() {
    auto px = [this](float units) {
        return static_cast<int>(static_cast<unsigned>(units / scale));
    };
    fill.whiten(0, 0, pixelsWidth, px(110.0f));
    const int top = px(668.0f), rows = px(768.0f) - px(668.0f);
    fill.whiten(0, top, px(120.0f), rows);
    fill.whiten(pixelsWidth - static_cast<int>(120.0f / scale), top, px(120.0f), rows);
}

void PaintingScene::drawPicture() {
    // Before the page is read back the buffer holds nothing of it: the canvas stays hidden.
    if (!pictureLoaded) return;
    // The buffer's rows go up the screen; the texture takes them as they are and the canvas's
    // negative y scale turns them the right way up. Only the rows painted since the last
    // upload travel.
    const auto [firstRow, rows] = fill.takeChangedRows();
    if (!canvasTexture) {
        canvasTexture = engine::Texture2D::createWithData(fill.pixels(), pixelsWidth, pixelsHeight);
        canvas->setTexture(canvasTexture.get());
    } else if (rows > 0) {
        canvasTexture->update(
            fill.pixels() + static_cast<size_t>(firstRow) * pixelsWidth * 4,
            engine::Rect(0.0f, static_cast<float>(firstRow), static_cast<float>(pixelsWidth),
                         static_cast<float>(rows)));
    }
    canvas->setTextureRect(engine::Rect(0.0f, 0.0f, static_cast<float>(pixelsWidth),
                                        static_cast<float>(pixelsHeight)));
    canvas->setPosition(-static_cast<float>(pixelsWidth) * scale * 0.5f,
                        static_cast<float>(pixelsHeight) * scale * 0.5f);
    canvas->setScale(scale, -scale);
    canvas->setVisible(true);
}

void PaintingScene::floodFill(int x, int y) {
    screen::playEffect(bundleDir + "/painting/snd/relleno_figuras_" +
                       std::to_string(lrand48() % 4) + ".wav");
    const engine::Color4B& paint = frame->getCurrentColor();
    fill.setColor(paint.r, paint.g, paint.b);
    filling = true;
    fill.start(x, y);
    incrementalFill(FIRST_BUDGET_MS);
}

void PaintingScene::incrementalFill(int budgetMs) {
    fill.incrementalFill(budgetMs);
}

void PaintingScene::fillStep(float dt) {
    if (!filling) return;
    redrawTimer += dt;
    if (redrawTimer >= REDRAW_SECONDS || fill.queueEmpty()) {
        drawPicture();
        redrawTimer = 0.0f;
        if (++redrawCount == LARGE_AREA_REDRAWS)
            screen::playEffect(bundleDir + "/painting/snd/relleno_fondo.wav");
    }
    if (!fill.queueEmpty()) {
        incrementalFill(FRAME_BUDGET_MS);
    } else {
        filling = false;
        redrawCount = 0;
    }
}

void PaintingScene::loadNonAdjacentNeighbors() {
    for (int t = 0; t < frame->getTemplateCount(); ++t) {
        std::istringstream numbers(config->getString("neighbors_" + std::to_string(t)));
        std::vector<long> values;
        long value = 0;  // signed: links left of or below the centre are negative
        while (numbers >> value) values.push_back(value);
        for (size_t i = 0; i + 4 <= values.size(); i += 4) {
            const point a{static_cast<int32_t>(values[i]), static_cast<int32_t>(values[i + 1])};
            const point b{static_cast<int32_t>(values[i + 2]), static_cast<int32_t>(values[i + 3])};
            addNonAdjacentNeighbor("template" + std::to_string(t), a, b, true);
        }
    }
}

void PaintingScene::addNonAdjacentNeighbor(const std::string& templateName, const point& a,
                                           const point& b, bool both) {
    auto toBuffer = [this](const point& p) {
        return point{static_cast<int32_t>(static_cast<float>(p.x) / scale +
                                          static_cast<float>(pixelsWidth / 2)),
                     static_cast<int32_t>(static_cast<float>(p.y) / scale +
                                          static_cast<float>(pixelsHeight / 2))};
    };
    NeighbourMap& links = neighbourMaps[templateName];
    const point pa = toBuffer(a), pb = toBuffer(b);
    links[pa] = pb;
    if (both) links[pb] = pa;
    if (&links == currentNeighbours) fill.setLinks(currentNeighbours);
}

void PaintingScene::changeBackgroundCallback(const std::string& argument) {
    if (filling) return;
    frame->cycleTemplate(argument);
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
