#pragma once
// The scene graph. A node has a transform (position, anchor, content size, scale, rotation),
// visibility, opacity and colour (optionally cascading to children), a local z-order and
// children it retains. Children draw in z order, equal z in order of adding; negative z draws
// below the parent's own content.
//
// A plain node's anchor point is (0, 0): it places its children from its lower-left corner.
// Sprites, labels and buttons use (0.5, 0.5) and are placed by their centre.
//
// Running: a node is running between onEnter and onExit, i.e. while it is in the running
// scene (or in a scene that a transition is showing). Its actions, update and timers work only
// while it runs; set up earlier, they wait and start counting when it enters.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Types.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Touch;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init() { return true; }

    // --- Tree -------------------------------------------------------------------------------
    /// Retains the child. Asserts when it already has a parent.
    virtual void addChild(Node* child, int localZOrder = 0, int tag = INVALID_TAG);
    void addChild(Node* child, int localZOrder, const std::string& name);
    /// `cleanup` stops the child's actions, timers and listeners (recursively) before release.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getChildByTag(int tag) const;
    /// First direct child with that name.
    Node* getChildByName(const std::string& name) const;
    /// Depth-first search of the whole subtree (this node included), in drawing order.
    Node* findDescendantByName(const std::string& name) const;
    /// Children in drawing order (sorted by z, then order of adding).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    /// Changes a child's z-order; it then draws after the children of the same z.
    void reorderChild(Node* child, int localZOrder);
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }

    // --- Transform --------------------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    /// Normalised: (0, 0) lower left, (1, 1) upper right of the content.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    /// Asserts that x and y scale are equal.
    float getScale() const;
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    /// Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }

    /// Node space to parent space: translate(position) · rotate · scale · translate(−anchor).
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// Like convertToNodeSpace, but relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    /// Axis-aligned box of the content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // --- Appearance -------------------------------------------------------------------------
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }

    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _opacity; }
    /// Own opacity times the parent's displayed opacity when the parent cascades.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { _cascadeOpacity = enabled; }

    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _color; }
    /// Own colour modulated by the parent's displayed colour when the parent cascades.
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { _cascadeColor = enabled; }

    // --- Identity ---------------------------------------------------------------------------
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    /// Not owned.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // --- Life cycle -------------------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return _running; }
    /// Stops actions, timers, update and listeners of this node and its subtree.
    virtual void cleanup();

    // --- Actions ----------------------------------------------------------------------------
    /// Runs the action on this node (retained until done or stopped); answers it. An action
    /// runs on one node at a time; it starts at once and is first stepped in the next frame's
    /// action step (or the one after, when started during the action step).
    Action* runAction(Action* action);
    void stopAllActions();
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- Scheduling -------------------------------------------------------------------------
    /// Calls update(dt) every frame while running.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt);
    void schedule(Scheduler::Callback callback, const std::string& key, float interval = 0.f,
                  unsigned repeat = Scheduler::REPEAT_FOREVER, float delay = 0.f);
    void scheduleOnce(Scheduler::Callback callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    /// Pauses / resumes this node's actions and timers (onExit / onEnter do this).
    void pause();
    void resume();

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

    // --- Drawing ----------------------------------------------------------------------------
    /// Draws this node and its children (skipped when invisible). `parentToWorld` maps the
    /// parent's space to world space.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);
    /// Draws this node's own content; `nodeToWorld` maps its space to world space.
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);

    /// Running nodes in drawing order (this one included; visibility does not matter), for
    /// touch priority. A transition adds the two scenes it shows.
    virtual void collectInDrawingOrder(std::vector<Node*>& out) const;

protected:
    friend struct Factory;
    Node();
    ~Node() override;

    void sortChildrenIfNeeded() const;

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1.f, _scaleY = 1.f;
    float _rotation = 0.f;
    bool _visible = true;
    uint8_t _opacity = 255;
    Color3B _color = Color3B::WHITE;
    bool _cascadeOpacity = false;
    bool _cascadeColor = false;
    int _localZOrder = 0;
    unsigned _orderOfArrival = 0;
    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    Node* _parent = nullptr;
    mutable std::vector<Node*> _children;
    mutable bool _childrenDirty = false;
    bool _running = false;
};

}  // namespace engine
