#pragma once
// Base of scene transitions. While it runs, both scenes are running (their actions and timers
// work) and input is off. `finish()` makes the incoming scene the running one, releases the
// outgoing scene and the transition, and switches input back on.

#include "engine/scene/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    using Scene::init;
    /// Shows `incoming` (retained) over `duration` seconds, leaving the running scene.
    bool init(float duration, Scene* incoming);

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    bool isInSceneOnTop() const { return _isInSceneOnTop; }

    /// Input off, outgoing scene told it is leaving, incoming scene entered, then
    /// sceneOrder() and initScenes().
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    /// Draws the two scenes (the incoming one on top when isInSceneOnTop), then the children.
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    /// The two scenes in the same order, then the children.
    void collectInDrawingOrder(std::vector<Node*>& out) const override;

    /// Completes the transition (see above), from the transition's last action. The scene swap
    /// happens later in the same frame, before drawing. Calls after the first do nothing, and
    /// so does a call while another transition shows this one as its outgoing scene.
    virtual void finish();
    bool isFinished() const { return _finished; }
    /// Hides the outgoing scene, shows the incoming one and puts it on top.
    void hideOutShowIn();

protected:
    friend struct Factory;
    TransitionScene() = default;
    ~TransitionScene() override;
    /// Decides _isInSceneOnTop (default: true).
    virtual void sceneOrder();
    /// Initial placement of the scenes (default: nothing).
    virtual void initScenes();

    Scene* _inScene = nullptr;   // retained
    Scene* _outScene = nullptr;  // retained
    float _duration = 0.f;
    bool _isInSceneOnTop = true;

private:
    bool _finished = false;
    bool _handedOver = false;  // the incoming scene became the running one
};

/// The incoming scene slides in from the right, pushing the outgoing one out to the left
/// (both eased out, rate 2).
class TransitionSlideInR : public TransitionScene {
public:
    static TransitionSlideInR* create(float duration, Scene* incoming);
    void onEnter() override;

protected:
    friend struct Factory;
    TransitionSlideInR() = default;
    /// Incoming scene below the outgoing one.
    void sceneOrder() override;
    /// Incoming scene placed one visible width to the right.
    void initScenes() override;
};

}  // namespace engine
