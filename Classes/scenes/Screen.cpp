#include "Classes/scenes/Screen.h"

#include <algorithm>

#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/DragList.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"

namespace screen {

engine::Scene* wrapInScene(engine::Layer* layer, const std::string& sceneId) {
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName(sceneId);
    scene->addChild(layer);
    return scene;
}

void track(const std::string& name) {
    System* system = System::getInstance();
    system->designEvent("ScreenFlow:" + name, 0);
    system->trackShowScreen(Config::getString("TrackingSceneId") + ":" + name);
}

engine::Sprite* createSprite(const std::string& file, const std::string& fallback, bool* loaded) {
    engine::Sprite* sprite = engine::Sprite::create();
    const bool own = setPicture(sprite, file, fallback);
    if (loaded) *loaded = own;
    return sprite;
}

bool setPicture(engine::Sprite* sprite, const std::string& file, const std::string& fallback) {
    if (sprite->setTexture(file)) return true;
    if (fallback.empty()) {
        ENGINE_LOGW("screen", "picture %s cannot be loaded; the old one stays", file.c_str());
        return false;
    }
    ENGINE_LOGW("screen", "picture %s cannot be loaded; showing %s", file.c_str(),
                fallback.c_str());
    sprite->setTexture(fallback);
    return false;
}

// Widths 0, 300 and 400 with the loaded flags true, false, true give 400: the first is skipped for
// having no width and the second is merely kept in reserve. Were the third not loaded either, the
// answer would be 300. Views beyond the end of `loaded` count as not loaded.
float firstLoadedWidth(const std::vector<engine::Node*>& views, const std::vector<bool>& loaded) {
    float standIn = 0.0f;
    for (size_t i = 0; i < views.size(); ++i) {
        const float width = views[i]->getBoundingBox().size.width;
        if (width <= 0.0f) continue;
        if (i < loaded.size() && loaded[i]) return width;
        if (standIn == 0.0f) standIn = width;
    }
    return standIn;
}

void playEffect(const std::string& file) {
    engine::AudioEngine::getInstance().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void playSelectionSound(int index) {
    // The files count from 1: index 0 plays number 1, index 12 number 13, and index 20 number 13
    // again.
    playEffect("commons/arrow_secuence/btn_seleccion" + std::to_string(std::min(index + 1, 13)) +
               ".wav");
}

void playMusic(const std::string& file) {
    auto& audio = engine::AudioEngine::getInstance();
    audio.stopBackgroundMusic(false);
    audio.playBackgroundMusic(file, true);
}

// Both captured pointers are plain, so the list has to live as long as the layer can receive
// touches.
void forwardTouchesTo(engine::Node* layer, DragList* list) {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [layer, list](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 point = layer->convertTouchToNodeSpace(touch);
        // Refusing the touch here leaves it to other listeners and also means that none of its
        // later phases reach the list.
        if (!layer->getBoundingBox().containsPoint(point)) return false;
        list->onTouchBegan(point);
        return true;
    };
    listener->onTouchMoved = [layer, list](engine::Touch* touch, engine::Event*) {
        list->onTouchMoved(layer->convertTouchToNodeSpace(touch));
    };
    listener->onTouchEnded = [layer, list](engine::Touch* touch, engine::Event*) {
        list->onTouchEnded(layer->convertTouchToNodeSpace(touch));
    };
    // A cancelled touch (the mouse wheel's drag ends as one) lets the list settle all the same.
    listener->onTouchCancelled = listener->onTouchEnded;
    layer->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
}

}  // namespace screen
