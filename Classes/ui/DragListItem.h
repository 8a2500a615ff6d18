#pragma once
// One entry of a carousel (DragList): ties a node on screen, its view, to a position along a
// track. The list asks each item how far it is from the centre (getValue) and tells it to move
// (moveBy); the track's shape is the subclass's.

#include <string>
#include <vector>

#include "Classes/ui/NodeModifier.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {
class Node;
}

class DragListItem : public engine::Ref {
public:
    /// Per-frame step: each modifier's update(view, dt), in order of adding.
    virtual void update(float dt);

    /// The node the item moves; not retained (it belongs to the scene tree).
    virtual engine::Node* getView() const { return _view; }
    virtual void setView(engine::Node* view) { _view = view; }
    /// Id of the media bundle this entry shows; empty when not used.
    virtual const std::string& getBundleId() const { return _bundleId; }
    virtual void setBundleId(const std::string& bundleId) { _bundleId = bundleId; }

    /// Signed offset from the centre in points, positive when the item lies left of it.
    virtual float getValue() = 0;
    /// Moves by the point's x (the y part is passed on to straight items' modifiers only).
    virtual void moveBy(const engine::Vec2& point) = 0;
    /// Moves `dx` points to the right, which lowers the value by `dx`.
    virtual void moveBy(float dx) = 0;

    /// Appends and retains `modifier`.
    virtual void addModifier(NodeModifier* modifier);
    /// Drops the first occurrence of `modifier` and releases it; no-op when not attached.
    virtual void removeModifier(NodeModifier* modifier);
    const std::vector<engine::RefPtr<NodeModifier>>& getModifiers() const { return _modifiers; }

protected:
    DragListItem() = default;

    engine::Node* _view = nullptr;
    std::string _bundleId;
    std::vector<engine::RefPtr<NodeModifier>> _modifiers;
};
