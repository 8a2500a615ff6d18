/*
 * Leads the player through a tune by placing a pulsing glow over the next key to press. attach
 * reads the tunes and connects the song button to toggle, which starts a tune or stops the running
 * one. The screen then reports its notes to notePlayed, which moves the glow on, and calls refresh
 * when the key nodes on show change.
 */
#include "Classes/games/music/SongMode.h"

#include <exception>
#include <sstream>
#include <string>

#include "Classes/games/music/Instrument.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"

namespace {
constexpr const char* TAG = "SongMode";
constexpr const char* SONGS_FILE = "commons/songs.xml";
constexpr float GLOW_MARGIN = 1.35f;  // the glow is that much larger than the key
}  // namespace

// The instrument must be open already, since its picture paths and its builder are used here.
void SongMode::attach(Instrument& owner, engine::Layer* screen, KeyNode keys) {
    instrument = &owner;
    layer = screen;
    keyNode = std::move(keys);
    try {
        const CfgReader songs(SONGS_FILE, Instrument::BUNDLE);
        const int32_t count = songs.getInt("Songs");
        for (int32_t i = 0; i < count; ++i) {
            std::istringstream notes(songs.getString("Song" + std::to_string(i)));
            std::vector<uint32_t> tuneNotes;
            // Reading stops at the first token that is not a number: "0 4 7" gives three notes, "3
            // x 5" only one.
            for (uint32_t key = 0; notes >> key;) tuneNotes.push_back(key);
            // Empty tunes are dropped, so a started tune has at least one note to point at.
            if (!tuneNotes.empty()) tunes.push_back(std::move(tuneNotes));
        }
    } catch (const std::exception& e) {
        // A failure is only logged: tunes read before it stay usable, and with none the button
        // does nothing.
        ENGINE_LOGW(TAG, "no songs to follow: %s", e.what());
    }
    glow = engine::Sprite::create(instrument->commonPicture("glow.png"));
    glow->setVisible(false);
    layer->addChild(glow, Instrument::GLOW_Z_ORDER);
    instrument->getBuilder()->addCallback("song", [this](const std::string&) { toggle(); });
}

void SongMode::toggle() {
    if (active) {
        end();
        return;
    }
    if (tunes.empty()) return;
    tune = next;
    // Moved on at the start, so a tune stopped halfway is also followed by the next one. With
    // three tunes the order is 0, 1, 2, 0; the check for no tunes above also keeps this modulo
    // from dividing by zero.
    next = (next + 1) % tunes.size();
    step = 0;
    active = true;
    glow->setVisible(true);
    glow->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::EaseInOut::create(engine::FadeTo::create(0.4f, 140), 2.f),
         engine::EaseInOut::create(engine::FadeTo::create(0.4f, 255), 2.f)})));
    refresh();
}

void SongMode::notePlayed(uint32_t index) {
    // A wrong key is ignored and costs no progress.
    if (!active || index != getNextKey()) return;
    // After the last note step equals the tune's length and points at no note, so this must end
    // before refresh asks for the next key.
    if (++step == tunes[tune].size()) {
        end();
        return;
    }
    refresh();
}

void SongMode::refresh() {
    if (!active) return;
    if (engine::Node* key = keyNode(getNextKey())) instrument->placeOver(glow, key, GLOW_MARGIN);
}

void SongMode::end() {
    active = false;
    glow->stopAllActions();
    // The pulse can stop anywhere between 140 and 255, so full opacity is restored for the next
    // start.
    glow->setOpacity(255);
    glow->setVisible(false);
}
