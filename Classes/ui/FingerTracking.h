#pragma once
// Following every finger on the screen without claiming any: the sparkle emitters, the music
// park's key helper and the accordion each keep the fingers that are down, by touch id.

#include <functional>
#include <map>

#include "engine/base/Types.h"

namespace engine {
class Node;
}

/// Keeps `touches` (touch id → last location in world space) up to date: an all-at-once touch
/// listener on `node` (scene-graph priority, so only while the node is in the running scene;
/// it never swallows) records fingers that go down or move and forgets fingers that are lifted
/// or cancelled (a cancelled finger kept would hold a note or a sparkle forever). An id that
/// was never recorded is ignored. `touches` must live as long as the node (one of its members).
/// `changed` (may be empty) runs after every change, as the touch is dispatched.
void trackFingers(engine::Node* node, std::map<int, engine::Vec2>& touches,
                  std::function<void()> changed = {});
