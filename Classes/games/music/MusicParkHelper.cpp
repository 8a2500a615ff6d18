/*
 * Compares the fingers now down with the remembered state of each key and turns the differences
 * into callbacks. trackFingers and the frame update both lead to decide, which asks touched about
 * each key and records the answer in keyDown. That record is what keeps a resting finger from
 * repeating its note, and holdTouchedKeysSilently writes to it directly to skip a note.
 */
#include "Classes/games/music/MusicParkHelper.h"

#include <cassert>

#include "Classes/ui/FingerTracking.h"

MusicParkHelper* MusicParkHelper::create(uint32_t keyCount) {
    return engine::create<MusicParkHelper>(keyCount);
}

bool MusicParkHelper::init(uint32_t count) {
    if (!Node::init()) return false;
    keyCount = count;
    keyDown.assign(count, false);
    // Null marks a key without a node; decide and holdTouchedKeysSilently pass over it until
    // setKey fills it.
    keys.assign(count, nullptr);
    pressedKeys.assign(count, nullptr);
    // The three defaults are set here because decide calls them without checking for an empty
    // function; only the note callbacks may stay empty.
    touchBegin = &MusicParkHelper::defaultTouchBegin;
    touchEnd = &MusicParkHelper::defaultTouchEnd;
    isInContact = &MusicParkHelper::defaultIsInContact;
    trackFingers(this, touches, [this] { decide(); });
    scheduleUpdate();
    return true;
}

void MusicParkHelper::setKey(engine::Node* key, uint32_t index) {
    assert(index < keyCount && "MusicParkHelper::setKey: index out of range");
    keys[index] = key;
}

void MusicParkHelper::setKeyPressed(engine::Node* pressed, uint32_t index) {
    assert(index < keyCount && "MusicParkHelper::setKeyPressed: index out of range");
    pressedKeys[index] = pressed;
}

void MusicParkHelper::defaultTouchBegin(engine::Node*, engine::Node* pressed) {
    pressed->setVisible(true);
}

void MusicParkHelper::defaultTouchEnd(engine::Node*, engine::Node* pressed) {
    pressed->setVisible(false);
}

bool MusicParkHelper::defaultIsInContact(const engine::Vec2& point, engine::Node* key) {
    return key->getBoundingBox().containsPoint(point);
}

bool MusicParkHelper::touched(uint32_t i, engine::Vec2* at) const {
    engine::Node* key = keys[i];
    engine::Node* parent = key->getParent();
    // Every finger is tested, also after a hit: a custom contact test sees each finger.
    bool contact = false;
    for (const auto& [id, location] : touches) {
        // Fingers are kept in world space but a bounding box is in the parent's space, so the
        // point is converted before the test. The location handed back stays in world space.
        const engine::Vec2 point = parent ? parent->convertToNodeSpace(location) : location;
        const bool hit = isInContact(point, key);
        if (hit && !contact && at) *at = location;
        contact = hit || contact;
    }
    return contact;
}

void MusicParkHelper::update(float) {
    decide();
}

void MusicParkHelper::holdTouchedKeysSilently() {
    for (uint32_t i = 0; i < keyCount; ++i) {
        if (!keys[i] || keyDown[i] || !touched(i)) continue;
        touchBegin(keys[i], pressedKeys[i]);
        // Marking the key as down makes the next decide see no change, so no note starts. Lifting
        // the finger later still calls stopNote and touchEnd as for a played key.
        keyDown[i] = true;
    }
}

void MusicParkHelper::decide() {
    for (uint32_t i = 0; i < keyCount; ++i) {
        engine::Node* key = keys[i];
        if (!key) continue;
        engine::Vec2 at;
        const bool contact = touched(i, &at);
        if (contact && !keyDown[i]) {
            // Stored before playNote runs, because the callback may read getNoteLocation, as the
            // one from Instrument::setupKeys does.
            noteLocation = at;
            if (playNote) playNote(i);
            touchBegin(key, pressedKeys[i]);
            // The key counts as up until its callbacks have returned, so a playNote callback must
            // not call decide on this same helper: it would start the note again.
            keyDown[i] = true;
        } else if (!contact && keyDown[i]) {
            if (stopNote) stopNote(i);
            touchEnd(key, pressedKeys[i]);
            keyDown[i] = false;
        }
    }
}
