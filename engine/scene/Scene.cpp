/*
 * Creates scenes and layers through the engine's factory and sizes each to the visible area once,
 * in init(); a later change of frame size does not by itself resize them.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/SceneManager.h"

namespace engine {

Scene* Scene::create() {
    return engine::create<Scene>();
}

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(SceneManager::getInstance().getVisibleSize());
    return true;
}

Layer* Layer::create() {
    return engine::create<Layer>();
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(SceneManager::getInstance().getVisibleSize());
    return true;
}

}  // namespace engine
