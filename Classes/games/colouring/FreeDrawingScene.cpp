#include "Classes/games/colouring/FreeDrawingScene.h"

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

bool FreeDrawingScene::init() {
    if (!Layer::init()) return false;
    prelude.open(this, GAME, [this] { frame->exitCallback(); });
    builder = prelude.getBuilder();
    config = &prelude.getConfig();
    frame = std::make_unique<ColouringFrame>(this, prelude, "DRAWING_");
    frame->requireNodes({"exit", "screenshot", "renderingTexture", "paintCanShadow",
                         "paintCanHeart", "dragList", "pageTurn", "prev", "next"},
                        GAME.layout);
    frame->registerCallbacks([this](const std::string& id) { changeBackgroundCallback(id); });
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
    return true;
}

void FreeDrawingScene::setupCanvas() {
    renderTexture = engine::RenderTexture::create(static_cast<int>(visibleWidth),
                                                  static_cast<int>(visibleHeight));
    brush = engine::DrawNode::create();
    renderTexture->addChild(brush);
    renderTexture->getSprite()->getTexture()->setAntiAliasTexParameters();
    builder->getNodeById("renderingTexture")->addChild(renderTexture);
}

void FreeDrawingScene::setupTouchListeners() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        lastPoint = convertTouchToNodeSpace(touch);
        return frame->touchBegan(lastPoint);
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 at = convertTouchToNodeSpace(touch);
        if (frame->isTouchOnPalette()) {
            frame->paletteTouchMoved(at.x);
            return;
        }
        currentPoint = at;
        drawSegment();
        lastPoint = currentPoint;
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 at = convertTouchToNodeSpace(touch);
        if (frame->isTouchOnPalette()) {
            frame->paletteTouchEnded(at.x, at.y, touch->getLocationInView().x);
        } else {
            currentPoint = at;
            drawSegment();
        }
        frame->setTouchOnPalette(false);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void FreeDrawingScene::drawSegment() {
    const engine::Color4B& paint = frame->getCurrentColor();
    brush->clear();
    renderTexture->begin();
    brush->drawSegment(
        lastPoint, currentPoint, traceRadius,
        engine::Color4F{paint.r / 255.0f, paint.g / 255.0f, paint.b / 255.0f, paint.a / 255.0f});
    renderTexture->visitNode(brush);
    renderTexture->end();
    frame->countUse();
}

void FreeDrawingScene::clearSurface() {
    renderTexture->clear(1.0f, 1.0f, 1.0f, 1.0f);
}

void FreeDrawingScene::changeBackgroundCallback(const std::string& argument) {
    clearSurface();
    frame->cycleTemplate(argument);
}

void FreeDrawingScene::update(float dt) {
    if (!frame->isTouchOnPalette()) frame->paletteMotion(dt);
    frame->screenshotStep();
}

void FreeDrawingScene::listenToForeground() {
    clearSurface();
}
