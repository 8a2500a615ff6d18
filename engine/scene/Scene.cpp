#include "engine/scene/Scene.h"

#include "engine/scene/SceneManager.h"

namespace engine {

Scene* Scene::create() {
    Scene* scene = new Scene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(SceneManager::getInstance().getVisibleSize());
    return true;
}

Layer* Layer::create() {
    Layer* layer = new Layer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(SceneManager::getInstance().getVisibleSize());
    return true;
}

}  // namespace engine
