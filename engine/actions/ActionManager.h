#pragma once
#include <memory>

namespace engine {

class Action;
class Node;

/// Runs the actions of every node; SceneManager::drawFrame calls update once per frame.
/// A paused target's actions do not advance. Actions added during update start next frame.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Retains action and target while the action runs.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    void removeAllActions();

    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
