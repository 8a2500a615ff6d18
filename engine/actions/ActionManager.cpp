/*
 * Keeps the running actions grouped by target node and steps them on every update. A list owns the
 * targets in order and a map finds them by node pointer. Stopping an action only marks its entry;
 * compact later takes out marked entries and targets left empty. While an update is iterating,
 * compact does nothing, so an action's step may add or remove actions without disturbing the loop.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Assert.h"
#include "engine/base/Ref.h"
#include "engine/base/ScopedCounter.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// One action of a target. A removed entry keeps its slot until compact, so indices stay valid
// during an update.
struct Entry {
    RefPtr<Action> action;
    bool removed = false;
    bool fresh = false;  // added during the current update: starts next frame
};

// The pause flag covers the whole target and is lost with the element when its last action is
// dropped.
struct Element {
    RefPtr<Node> target;
    std::vector<Entry> actions;
    bool paused = false;
};

void stopEntry(Entry& entry) {
    if (entry.removed) return;
    // Marked before stop() runs, so a stop() that removes the same action again finds nothing left
    // to do.
    entry.removed = true;
    if (entry.action->getTarget()) entry.action->stop();
}

}  // namespace

struct ActionManager::Impl {
    // Held by pointer, so the addresses in byTarget stay valid when the vector grows.
    std::vector<std::unique_ptr<Element>> elements;  // in order of the target's first action
    std::unordered_map<const Node*, Element*> byTarget;
    int updating = 0;

    Element* find(const Node* target) const {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? nullptr : it->second;
    }

    void stepAll(float dt) {
        // Elements are reached by index (the list may grow) and stay put until compact().
        const size_t count = elements.size();
        for (size_t i = 0; i < count; ++i) {
            Element* element = elements[i].get();
            // Pause is checked before each action, so an action that pauses its own target holds
            // back the ones after it in this same frame.
            for (size_t j = 0; j < element->actions.size() && !element->paused; ++j) {
                if (element->actions[j].removed || element->actions[j].fresh) continue;
                const RefPtr<Action> action = element->actions[j].action;
                action->step(dt);
                Entry& entry = element->actions[j];  // the vector may have grown during step
                if (!entry.removed && action->isDone()) stopEntry(entry);
            }
        }
    }

    // Drops removed actions and targets without actions, unless an update is iterating. What
    // is dropped is destroyed after the containers are consistent again, since releasing a
    // node or an action may run destructors that come back here.
    void compact() {
        if (updating) return;
        std::vector<std::unique_ptr<Element>> emptied;
        // Declared after emptied and therefore destroyed first: the actions are released before
        // the nodes of emptied targets.
        std::vector<RefPtr<Action>> finished;
        for (auto& element : elements) {
            auto& actions = element->actions;
            for (Entry& e : actions)
                if (e.removed) finished.push_back(std::move(e.action));
            actions.erase(std::remove_if(actions.begin(), actions.end(),
                                         [](const Entry& e) { return e.removed; }),
                          actions.end());
            if (actions.empty()) {
                // The map entry must go while the node is still held, since a later node could get
                // the same address.
                byTarget.erase(element->target.get());
                emptied.push_back(std::move(element));
            }
        }
        elements.erase(std::remove(elements.begin(), elements.end(), nullptr), elements.end());
    }
};

ActionManager::ActionManager() : _impl(std::make_unique<Impl>()) {}
ActionManager::~ActionManager() = default;

// The paused argument counts only for a target that has no element yet; otherwise the target keeps
// its current state. During an update the action is started at once but first stepped in the next
// update.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    ENGINE_ASSERT(action && target, "ActionManager::addAction: null action or target");
    ENGINE_ASSERT(!action->getTarget(), "ActionManager::addAction: the action is already running");
    Element* element = _impl->find(target);
    if (!element) {
        auto created = std::make_unique<Element>();
        created->target = target;
        created->paused = paused;
        element = created.get();
        _impl->byTarget[target] = element;
        _impl->elements.push_back(std::move(created));
    }
    element->actions.push_back(Entry{action, false, _impl->updating > 0});
    action->startWithTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (Element* element = _impl->find(target)) {
        for (Entry& e : element->actions) stopEntry(e);
        _impl->compact();
    }
}

// Removes only the first live action with the tag; others that share it stay.
void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* element = _impl->find(target);
    if (!element) return;
    for (Entry& e : element->actions) {
        if (!e.removed && e.action->getTag() == tag) {
            stopEntry(e);
            break;
        }
    }
    _impl->compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (const Element* element = _impl->find(target))
        for (const Entry& e : element->actions)
            if (!e.removed && e.action->getTag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* element = _impl->find(target);
    if (!element) return 0;
    return static_cast<size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                             [](const Entry& e) { return !e.removed; }));
}

// Has no effect on a target without actions and is not remembered for actions added later.
void ActionManager::pauseTarget(Node* target) {
    if (Element* element = _impl->find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = _impl->find(target)) element->paused = false;
}

void ActionManager::removeAllActions() {
    for (auto& element : _impl->elements)
        for (Entry& e : element->actions) stopEntry(e);
    _impl->compact();
}

void ActionManager::update(float dt) {
    {
        // This inner block must end before compact is called, as compact does nothing while the
        // counter is above zero.
        const ScopedCounter iterating(_impl->updating);
        _impl->stepAll(dt);
    }
    for (auto& element : _impl->elements)
        for (Entry& e : element->actions) e.fresh = false;
    _impl->compact();
}

}  // namespace engine
