#pragma once
#include "engine/scene/Node.h"

namespace engine {

/// Root of a screen. Fills the visible area (content size = visible size, anchor (0, 0)).
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    friend struct Factory;
    Scene() = default;
};

/// A full-screen node that screens derive from (content size = visible size, anchor (0, 0)).
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    friend struct Factory;
    Layer() = default;
};

}  // namespace engine
