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

void playEffect(const std::string& file) {
    engine::AudioEngine::getInstance().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void playSelectionSound(int index) {
    playEffect("commons/arrow_secuence/btn_seleccion" + std::to_string(std::min(index + 1, 13)) +
               ".wav");
}

void playMusic(const std::string& file) {
    auto& audio = engine::AudioEngine::getInstance();
    audio.stopBackgroundMusic(false);
    audio.playBackgroundMusic(file, true);
}

void forwardTouchesTo(engine::Node* layer, DragList* list) {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [layer, list](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 point = layer->convertTouchToNodeSpace(touch);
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
    layer->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
}

}  // namespace screen
