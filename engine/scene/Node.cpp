/*
 * Keeps the scene tree and passes running state, drawing, displayed colour and coordinates through
 * it. Children join in addChild and leave in removeChild, which pair retain with release and call
 * the enter and exit hooks of running nodes. getChildren sorts the list when an addition or
 * reorder marked it dirty. Transforms and displayed colours are computed on each request, so
 * setters have nothing to invalidate. Actions, timers and listeners go to managers reached through
 * SceneManager, with the node as target.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Assert.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/scene/SceneManager.h"

namespace engine {
namespace {

// Order of adding across all nodes; equal z-orders draw in this order.
unsigned nextOrderOfArrival() {
    static unsigned counter = 0;
    return ++counter;
}

}  // namespace

Node::Node() = default;

Node::~Node() {
    // Listeners and timers may refer to this node; they must not outlive it.
    getEventDispatcher()->removeEventListenersForTarget(this);
    getScheduler()->unscheduleAllForTarget(this);
    // Children may be retained elsewhere and outlive this node, so the back pointer is cleared
    // before the reference taken in addChild is given up. They get no onExit or cleanup here.
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
}

Node* Node::create() {
    return engine::create<Node>();
}

// --- Tree -----------------------------------------------------------------------------------

void Node::addChild(Node* child, int localZOrder, int tag) {
    ENGINE_ASSERT(child, "Node::addChild: null child");
    ENGINE_ASSERT(!child->_parent, "Node::addChild: the child already has a parent");
    ENGINE_ASSERT(child != this, "Node::addChild: a node cannot be its own child");
    child->retain();
    child->_parent = this;
    child->_localZOrder = localZOrder;
    // A fresh number puts the child after its siblings of equal z, also when it is added again
    // after a removal.
    child->_orderOfArrival = nextOrderOfArrival();
    // INVALID_TAG means no tag was passed; one set earlier with setTag stays.
    if (tag != INVALID_TAG) child->_tag = tag;
    _children.push_back(child);
    _childrenDirty = true;
    // Comes last, so that onEnter finds the parent, the z-order and the list entry already in
    // place.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    ENGINE_ASSERT(child, "Node::addChild: null child");
    child->setName(name);  // before adding, so onEnter already sees it
    addChild(child, localZOrder, INVALID_TAG);
}

// A child that isn't in the list is ignored. The exit hooks run while the child is still attached.
// The final release may destroy it, so a caller that needs it afterwards must retain it first.
void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    if (child->_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, actions and timers stay registered, paused by onExit, and go on when the
    // node is added to a running parent again.
    if (cleanup) child->cleanup();
    // Looked up again: onExit or cleanup may have changed the children.
    it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    _children.erase(it);
    child->_parent = nullptr;
    child->release();
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // The hooks of one child may remove its siblings, so this walks a retained copy whose pointers
    // stay valid until the last loop. removeChild ignores a sibling that is already gone.
    const std::vector<Node*> children = _children;
    for (Node* child : children) child->retain();
    for (Node* child : children) removeChild(child, cleanup);
    for (Node* child : children) child->release();
}

// The call may destroy this node when the parent held the last reference.
void Node::removeFromParent(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

// With duplicate tags, the first in drawing order wins. Looking for INVALID_TAG finds the first
// child without a tag.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : getChildren())
        if (child->_tag == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : getChildren())
        if (child->_name == name) return child;
    return nullptr;
}

Node* Node::findDescendantByName(const std::string& name) const {
    if (_name == name) return const_cast<Node*>(this);
    for (Node* child : getChildren())
        if (Node* found = child->findDescendantByName(name)) return found;
    return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
    sortChildrenIfNeeded();
    return _children;
}

void Node::sortChildrenIfNeeded() const {
    if (!_childrenDirty) return;
    // std::sort doesn't keep equal elements in their order, so the order of arrival decides ties.
    // With (z, arrival) of (0, 5), (-1, 7) and (0, 2), the result is (-1, 7), (0, 2), (0, 5).
    std::sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenDirty = false;
}

void Node::reorderChild(Node* child, int localZOrder) {
    ENGINE_ASSERT(child && child->_parent == this, "Node::reorderChild: not a child of this node");
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = nextOrderOfArrival();
    _childrenDirty = true;
}

void Node::setLocalZOrder(int z) {
    // Setting the same z must not move the node in front of its equals, as the new arrival number
    // from reorderChild would.
    if (z == _localZOrder) return;
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

// --- Transform ------------------------------------------------------------------------------

void Node::setPosition(const Vec2& position) {
    _position = position;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
}

Vec2 Node::getAnchorPointInPoints() const {
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

void Node::setContentSize(const Size& size) {
    _contentSize = size;
}

void Node::setScale(float scale) {
    setScaleX(scale);
    setScaleY(scale);
}

void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX) {
    _scaleX = scaleX;
}
void Node::setScaleY(float scaleY) {
    _scaleY = scaleY;
}

float Node::getScale() const {
    ENGINE_ASSERT(_scaleX == _scaleY, "Node::getScale: x and y scale differ");
    return _scaleX;
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
}

AffineTransform Node::getNodeToParentTransform() const {
    // Clockwise rotation with y up: x' = x cos + y sin, y' = −x sin + y cos.
    const double radians = static_cast<double>(_rotation) * std::numbers::pi / 180.0;
    const float cosR = static_cast<float>(std::cos(radians));
    const float sinR = static_cast<float>(std::sin(radians));
    AffineTransform t;
    t.a = cosR * _scaleX;
    t.b = -sinR * _scaleX;
    t.c = sinR * _scaleY;
    t.d = cosR * _scaleY;
    const Vec2 anchor = getAnchorPointInPoints();
    // Shifts the result so that the anchor lands on _position. Turned by 90 degrees at scale 1,
    // with position (100, 50) and anchor (10, 20) in points, a, b, c, d are about 0, -1, 1, 0, so
    // tx = 100 - 20 = 80 and ty = 50 + 10 = 60.
    t.tx = _position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = _position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The node's own transform applies first, then each ancestor's outwards; the order matters
    // because transforms don't commute.
    for (const Node* p = _parent; p; p = p->_parent) t = t.then(p->getNodeToParentTransform());
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect(Vec2(), _contentSize));
}

// --- Appearance -----------------------------------------------------------------------------

void Node::setVisible(bool visible) {
    _visible = visible;
}
void Node::setOpacity(uint8_t opacity) {
    _opacity = opacity;
}

uint8_t Node::getDisplayedOpacity() const {
    // The parent's flag decides, not this node's, and the recursion ends at the first parent that
    // doesn't cascade. The product is an int and the division rounds down: 128 under a parent
    // displayed at 128 gives 16384 / 255 = 64.
    if (!_parent || !_parent->_cascadeOpacity) return _opacity;
    return static_cast<uint8_t>(_opacity * _parent->getDisplayedOpacity() / 255);
}

void Node::setColor(const Color3B& color) {
    _color = color;
}

Color3B Node::getDisplayedColor() const {
    if (!_parent || !_parent->_cascadeColor) return _color;
    const Color3B p = _parent->getDisplayedColor();
    return {static_cast<uint8_t>(_color.r * p.r / 255), static_cast<uint8_t>(_color.g * p.g / 255),
            static_cast<uint8_t>(_color.b * p.b / 255)};
}

// --- Life cycle -----------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children enter, so that a child added by one of their hooks is entered by
    // addChild at once.
    _running = true;
    resume();
    // A copy: a child's onEnter may add or remove children.
    const std::vector<Node*> children = getChildren();
    // Skips children removed meanwhile and those already entered, such as one that a sibling's
    // hook removed and added again.
    for (Node* child : children)
        if (child->_parent == this && !child->_running) child->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
        if (child->_parent == this) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
        if (child->_parent == this) child->onExitTransitionDidStart();
}

void Node::onExit() {
    // This node stops before its children do, and _running is already false when their onExit
    // runs, so a child added there isn't entered.
    pause();
    _running = false;
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
        if (child->_parent == this && child->_running) child->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    getEventDispatcher()->removeEventListenersForTarget(this);
    const std::vector<Node*> children = getChildren();
    for (Node* child : children) child->cleanup();
}

// --- Actions --------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    ENGINE_ASSERT(action, "Node::runAction: null action");
    // The scheduler remembers an explicit pause() of a running node.
    getActionManager()->addAction(action, this, !_running || getScheduler()->isTargetPaused(this));
    return action;
}

void Node::stopAllActions() {
    getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopActionByTag(int tag) {
    getActionManager()->removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- Scheduling -----------------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
    // The callback holds a plain pointer to this node, so the destructor has to unschedule it. It
    // starts paused unless the node is running.
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, priority, !_running);
}

void Node::unscheduleUpdate() {
    getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(Scheduler::Callback callback, const std::string& key, float interval,
                    unsigned repeat, float delay) {
    getScheduler()->schedule(std::move(callback), this, key, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(Scheduler::Callback callback, float delay, const std::string& key) {
    getScheduler()->scheduleOnce(std::move(callback), this, key, delay, !_running);
}

void Node::unschedule(const std::string& key) {
    getScheduler()->unschedule(this, key);
}

bool Node::isScheduled(const std::string& key) const {
    return getScheduler()->isScheduled(const_cast<Node*>(this), key);
}

void Node::unscheduleAllCallbacks() {
    getScheduler()->unscheduleAllForTarget(this);
}

void Node::pause() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

// onEnter calls this, so a pause made before the node enters doesn't outlast entering.
void Node::resume() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

Scheduler* Node::getScheduler() const {
    return SceneManager::getInstance().getScheduler();
}

ActionManager* Node::getActionManager() const {
    return SceneManager::getInstance().getActionManager();
}

EventDispatcher* Node::getEventDispatcher() const {
    return SceneManager::getInstance().getEventDispatcher();
}

// --- Drawing --------------------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // Returning here skips the children too, whatever their own flags say.
    if (!_visible) return;
    const AffineTransform nodeToWorld = getNodeToParentTransform().then(parentToWorld);
    const std::vector<Node*>& children = getChildren();
    // The list is sorted, so one index serves both loops: with z of -2, -1, 0 and 3, two children
    // draw, then this node, then the other two. It is read by reference, so drawing must not add
    // or remove children.
    size_t i = 0;
    for (; i < children.size() && children[i]->_localZOrder < 0; ++i)
        children[i]->visit(renderer, nodeToWorld);
    draw(renderer, nodeToWorld);
    for (; i < children.size(); ++i) children[i]->visit(renderer, nodeToWorld);
}

void Node::draw(Renderer&, const AffineTransform&) {}

void Node::collectInDrawingOrder(std::vector<Node*>& out) const {
    if (!_running) return;
    const std::vector<Node*>& children = getChildren();
    // Must keep the same order as visit, so that nodes drawn on top come later in the list that
    // touch priority is taken from.
    size_t i = 0;
    for (; i < children.size() && children[i]->_localZOrder < 0; ++i)
        children[i]->collectInDrawingOrder(out);
    out.push_back(const_cast<Node*>(this));
    for (; i < children.size(); ++i) children[i]->collectInDrawingOrder(out);
}

}  // namespace engine
