/*
 * Runs two scenes side by side and then hands over to the incoming one. init() notes the running
 * scene as the outgoing one; onEnter() starts the incoming scene and calls the hooks sceneOrder()
 * and initScenes(), which subclasses override to choose layering and start positions. The slide's
 * last action calls finish(), which asks SceneManager for the incoming scene; the swap then calls
 * onExit() and cleanup(), in that order.
 */
#include "engine/scene/TransitionScene.h"

#include "engine/base/Assert.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/SceneManager.h"

namespace engine {

// --- TransitionScene ------------------------------------------------------------------------

bool TransitionScene::init(float duration, Scene* incoming) {
    ENGINE_ASSERT(incoming, "TransitionScene: null incoming scene");
    if (!Scene::init()) return false;
    _duration = duration;
    _inScene = incoming;
    _inScene->retain();
    // Read here and not in onEnter(), so the transition has to be created while the scene it
    // leaves is still the running one.
    _outScene = SceneManager::getInstance().getRunningScene();
    if (!_outScene) _outScene = Scene::create();  // first scene: nothing to leave
    _outScene->retain();
    ENGINE_ASSERT(_inScene != _outScene, "TransitionScene: incoming scene is already running");
    return true;
}

TransitionScene::~TransitionScene() {
    // Null when init() gave up before setting the scenes.
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    getEventDispatcher()->setInputEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
    sceneOrder();
    initScenes();
}

void TransitionScene::onExit() {
    Scene::onExit();
    // False for the empty scene made by init(), which is never entered.
    if (_outScene->isRunning()) _outScene->onExit();
    // The incoming scene stays running when it is the one taking over; otherwise (another
    // scene replaced the transition) both scenes leave.
    _handedOver = SceneManager::getInstance().getRunningScene() == _inScene;
    if (_handedOver)
        _inScene->onEnterTransitionDidFinish();
    else if (_inScene->isRunning())
        _inScene->onExit();
    getEventDispatcher()->setInputEnabled(true);
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    _outScene->cleanup();
    // The scene handed over goes on running. _handedOver is set in onExit(), which must therefore
    // have run before.
    if (!_handedOver) _inScene->cleanup();
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    Scene* below = _isInSceneOnTop ? _outScene : _inScene;
    Scene* above = _isInSceneOnTop ? _inScene : _outScene;
    below->visit(renderer, parentToWorld);
    above->visit(renderer, parentToWorld);
    Scene::visit(renderer, parentToWorld);
}

void TransitionScene::collectInDrawingOrder(std::vector<Node*>& out) const {
    if (!_running) return;
    const Scene* below = _isInSceneOnTop ? _outScene : _inScene;
    const Scene* above = _isInSceneOnTop ? _inScene : _outScene;
    below->collectInDrawingOrder(out);
    above->collectInDrawingOrder(out);
    Scene::collectInDrawingOrder(out);
}

void TransitionScene::finish() {
    if (_finished) return;
    // Set before the next check, so a transition taken over by another never asks for a swap
    // later.
    _finished = true;
    // A transition that another transition took over as its outgoing scene leaves with it.
    if (SceneManager::getInstance().getRunningScene() != this) return;
    // Puts the scene exactly in place, whatever offset the actions left.
    _inScene->setVisible(true);
    _inScene->setPosition(Vec2());
    _inScene->setScale(1.f);
    _inScene->setRotation(0.f);
    _outScene->setVisible(false);
    getEventDispatcher()->setInputEnabled(true);
    SceneManager::getInstance().replaceScene(_inScene);
}

void TransitionScene::hideOutShowIn() {
    _inScene->setVisible(true);
    _outScene->setVisible(false);
    _isInSceneOnTop = true;
}

void TransitionScene::sceneOrder() {
    _isInSceneOnTop = true;
}

void TransitionScene::initScenes() {}

// --- TransitionSlideInR ---------------------------------------------------------------------

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* incoming) {
    return engine::create<TransitionSlideInR>(duration, incoming);
}

void TransitionSlideInR::onEnter() {
    // The base goes first because its initScenes() call sets the position the incoming scene moves
    // from. At a visible width of 1024 that scene goes from x = 1024 to 0 while the outgoing one
    // shifts by −1024.
    TransitionScene::onEnter();
    // Both scenes move by one visible width, so the incoming one pushes the outgoing one out.
    const Vec2 shift(-SceneManager::getInstance().getVisibleSize().width, 0.f);
    _outScene->runAction(EaseOut::create(MoveBy::create(_duration, shift), 2.f));
    // Only this sequence calls finish(). Equal duration and easing keep the two scenes edge to
    // edge throughout.
    _inScene->runAction(Sequence::create({EaseOut::create(MoveBy::create(_duration, shift), 2.f),
                                          CallFunc::create([this] { finish(); })}));
}

void TransitionSlideInR::sceneOrder() {
    _isInSceneOnTop = false;
}

void TransitionSlideInR::initScenes() {
    _inScene->setPosition(SceneManager::getInstance().getVisibleSize().width, 0.f);
}

}  // namespace engine
