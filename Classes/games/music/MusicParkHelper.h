#pragma once
// Follows every finger on the screen and turns them into notes for one group of keys
// (numbered 0 to n−1): whenever a finger goes down, moves or lifts (as the touch is
// dispatched, so a note starts without waiting for the next frame) and once per frame (keys
// that moved or changed their contact test), it tests every key against every finger and,
// where a key's state changed, calls the screen's callbacks — a note starts / stops on key i,
// show key i pressed / released. A key sounds once per press however many fingers lie on it, and a
// finger sliding from key A onto key B stops A and starts B in the same frame, the calls
// coming in key-index order.
//
// An invisible node: the screen adds it to its layer; its listener (all touches at once,
// never swallowing) and its per-frame update run while it is in the running scene. Several
// helpers on one screen work independently and each sees every finger. A finger the platform
// cancels is forgotten like a lifted one, so a cancelled touch never holds a note forever.
// Leaving the screen calls nothing: a screen that must silence notes does it itself.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/Node.h"

class MusicParkHelper : public engine::Node {
public:
    /// Called with the key index when a key starts / stops sounding; may be empty.
    using NoteCallback = std::function<void(uint32_t index)>;
    /// Visual reaction with (key node, pressed node); the pressed node may be null.
    using TouchCallback = std::function<void(engine::Node* key, engine::Node* pressed)>;
    /// Contact test with (finger location in the key's parent's space, key node).
    using ContactCallback = std::function<bool(const engine::Vec2& point, engine::Node* key)>;

    /// A helper for `keyCount` keys (0 is valid and does nothing); autoreleased.
    static MusicParkHelper* create(uint32_t keyCount);

    /// The touchable node of key `index` (< keyCount; not retained: it must outlive the helper).
    void setKey(engine::Node* key, uint32_t index);
    /// The node shown while key `index` is held (< keyCount; not retained).
    void setKeyPressed(engine::Node* pressed, uint32_t index);

    void setPlayNoteCallback(NoteCallback callback) { playNote = std::move(callback); }
    void setStopNoteCallback(NoteCallback callback) { stopNote = std::move(callback); }
    /// Replace the visuals and the contact test; they must not be empty.
    void setTouchBeginCallback(TouchCallback callback) { touchBegin = std::move(callback); }
    void setTouchEndCallback(TouchCallback callback) { touchEnd = std::move(callback); }
    void setIsInContactCallback(ContactCallback callback) { isInContact = std::move(callback); }

    /// Shows `pressed`; `key` is not touched.
    static void defaultTouchBegin(engine::Node* key, engine::Node* pressed);
    /// Hides `pressed`; `key` is not touched.
    static void defaultTouchEnd(engine::Node* key, engine::Node* pressed);
    /// The key's bounding box (in its parent's space) contains the point, edges included.
    /// Visibility is not consulted: a hidden key is still touchable.
    static bool defaultIsInContact(const engine::Vec2& point, engine::Node* key);

    /// The decision: keys in increasing index order, every finger tested against every key
    /// that has a node. Runs at every touch change and once per frame.
    void decide();
    /// The per-frame decision (the elapsed time is not used).
    void update(float dt) override;
    /// Keys that fingers already lie on count as held from now on, shown pressed but without
    /// a note (a keyboard that appears under the fingers does not play them again).
    void holdTouchedKeysSilently();

    uint32_t getKeyCount() const { return keyCount; }
    /// True while key `index` sounds.
    bool isKeyDown(uint32_t index) const { return keyDown[index]; }
    /// Where (world space) a finger lay on the key whose note started last: the first finger,
    /// in touch id order, found on it.
    const engine::Vec2& getNoteLocation() const { return noteLocation; }
    /// The fingers down, by touch id, in world space.
    const std::map<int, engine::Vec2>& getTouches() const { return touches; }

private:
    friend struct engine::Factory;
    MusicParkHelper() = default;
    using Node::init;
    /// Sizes the arrays, sets the default callbacks, registers the listener and the update.
    bool init(uint32_t keyCount);
    /// A finger lies on key `index` (which has a node); `at` gets the first such finger.
    bool touched(uint32_t index, engine::Vec2* at = nullptr) const;

    std::map<int, engine::Vec2> touches;  // touch id → last location, world space
    engine::Vec2 noteLocation;
    uint32_t keyCount = 0;
    std::vector<bool> keyDown;
    std::vector<engine::Node*> keys;         // observers, owned by the screen's tree
    std::vector<engine::Node*> pressedKeys;  // observers, owned by the screen's tree
    NoteCallback playNote;
    NoteCallback stopNote;
    TouchCallback touchBegin;
    TouchCallback touchEnd;
    ContactCallback isInContact;
};
