/*
 * Builds what the instrument screens have in common on top of the prelude: key groups wired to
 * notes, short-lived effects and exit counters. open must run before anything that uses the layer,
 * the layout or the sound paths, because it sets the fields they read. setupKeys then finds key
 * nodes by id and chains the screen's note callback to noteBurst, while notePath gives
 * preloadNotes and playNote the same file name for the same note. QuickRow stands apart: it works
 * on a clock that the screen advances itself.
 */
#include "Classes/games/music/Instrument.h"

#include <iterator>

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/System.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"

Instrument::Instrument() = default;
Instrument::~Instrument() = default;

void Instrument::open(engine::Layer* screenLayer, const GameInfo& game,
                      std::function<void()> onExit) {
    layer = screenLayer;
    const std::string layout = game.layout;
    // The directory is the part before the first slash, so "keytar/keytar.xml" gives "keytar".
    // Without a slash the whole layout name is used. notePath builds on this value.
    dir = layout.substr(0, layout.find('/'));
    prelude.open(layer, game, std::move(onExit));
}

engine::Node* Instrument::node(const std::string& id) const {
    return prelude.node(id);
}

Instrument::KeyGroup Instrument::setupKeys(const std::string& prefix, Pressed pressed,
                                           std::function<void(uint32_t)> playNote) {
    KeyGroup group;
    // The number of keys found so far is also the next index to look for, so ids must run from 0
    // without a gap: with key0, key1 and key3 the group ends at two keys.
    while (engine::Node* key = node(prefix + std::to_string(group.keys.size())))
        group.keys.push_back(key);
    const auto count = static_cast<uint32_t>(group.keys.size());
    group.helper = MusicParkHelper::create(count);
    for (uint32_t i = 0; i < count; ++i) {
        engine::Node* key = group.keys[i];
        engine::Node* shown = key;
        if (pressed == Pressed::Own) {
            // A layout that forgets a pressed picture still plays: the key shows only while held.
            shown = node(prefix + std::to_string(i) + "p");
            if (!shown) shown = key;
        }
        // This also hides a key that stands in for its missing pressed picture. Hidden keys still
        // react, because the default contact test looks only at the bounding box.
        if (pressed != Pressed::KeyUntouched) shown->setVisible(false);
        group.helper->setKey(key, i);
        group.helper->setKeyPressed(shown, i);
    }
    if (playNote) {
        // The raw pointer is captured by a callback that the helper itself stores, so the helper
        // exists whenever the callback runs. Capturing group instead would copy its key list too.
        MusicParkHelper* helper = group.helper;
        group.helper->setPlayNoteCallback([this, helper, play = std::move(playNote)](uint32_t i) {
            play(i);
            noteBurst(helper->getNoteLocation(), i);
        });
    }
    // The layer takes the helper as a child here; the group returned below holds only plain
    // pointers and keeps nothing alive.
    layer->addChild(group.helper);
    return group;
}

// The key may sit deep in the layout while the cover is a child of the layer, so the centre of the
// box goes from the key's parent space to world space and then into layer space. A key without a
// parent has its box taken as world coordinates.
void Instrument::placeOver(engine::Node* cover, engine::Node* key, float margin) const {
    const engine::Rect box = key->getBoundingBox();
    engine::Node* parent = key->getParent();
    const engine::Vec2 centre{box.origin.x + box.size.width / 2,
                              box.origin.y + box.size.height / 2};
    cover->setPosition(
        layer->convertToNodeSpace(parent ? parent->convertToWorldSpace(centre) : centre));
    const engine::Size size = cover->getContentSize();
    // Width and height scale separately, so the cover takes on the key's proportions: a 50 by 50
    // picture over a 100 by 200 key with margin 1.3 gets scales 2.6 and 5.2. A picture with an
    // empty side keeps its scale, which avoids a division by zero.
    if (size.width > 0 && size.height > 0)
        cover->setScale(box.size.width * margin / size.width,
                        box.size.height * margin / size.height);
}

void Instrument::lightUp(engine::Node* key) const {
    auto* glow = engine::Sprite::create(commonPicture("glow.png"));
    layer->addChild(glow, GLOW_Z_ORDER);
    placeOver(glow, key, 1.3f);
    // RemoveSelf comes last in the sequence, so each press adds its own glow and quick repeats
    // overlap without piling up in the layer.
    glow->runAction(
        engine::Sequence::create({engine::EaseIn::create(engine::FadeOut::create(0.35f), 2.f),
                                  engine::RemoveSelf::create()}));
}

std::string Instrument::commonPicture(const std::string& name) const {
    return prelude.getBundleDir() + "/commons/" + name;
}

void Instrument::noteBurst(const engine::Vec2& world, uint32_t colour) const {
    // The rainbow of the keys' pictures (tools/artgen/music.py), red first.
    static constexpr engine::Color3B RAINBOW[] = {{229, 89, 52},  {250, 121, 33}, {253, 231, 76},
                                                  {155, 197, 61}, {46, 196, 182}, {60, 110, 220},
                                                  {142, 95, 209}, {255, 111, 181}};
    const engine::Vec2 at = layer->convertToNodeSpace(world);
    auto* ripple = engine::Sprite::create(commonPicture("ripple.png"));
    ripple->setPosition(at);
    ripple->setScale(0.3f);
    layer->addChild(ripple, PARTICLES_Z_ORDER);
    ripple->runAction(engine::Sequence::create(
        {engine::Spawn::create({engine::EaseOut::create(engine::ScaleTo::create(0.4f, 1.4f), 2.f),
                                engine::FadeOut::create(0.4f)}),
         engine::RemoveSelf::create()}));
    auto* note = engine::Sprite::create(commonPicture("note.png"));
    note->setPosition(at);
    // The modulo lets groups with more than eight keys reuse the colours: key 9 gets entry 1, the
    // same as key 1.
    note->setColor(RAINBOW[colour % std::size(RAINBOW)]);
    note->setScale(0.8f);
    layer->addChild(note, PARTICLES_Z_ORDER);
    // Even indices drift left and odd ones right, so the notes of neighbouring keys part as they
    // rise.
    const float drift = colour % 2 == 0 ? -40.f : 40.f;
    // The three spawned parts all last 0.8 seconds: the fade waits 0.4 and then takes 0.4.
    // Changing one duration means changing the others, or the note vanishes early or lingers.
    note->runAction(engine::Sequence::create(
        {engine::Spawn::create({engine::EaseOut::create(
                                    engine::MoveBy::create(0.8f, engine::Vec2(drift, 150.f)), 2.f),
                                engine::ScaleTo::create(0.8f, 1.3f),
                                engine::Sequence::create({engine::DelayTime::create(0.4f),
                                                          engine::FadeOut::create(0.4f)})}),
         engine::RemoveSelf::create()}));
}

std::string Instrument::notePath(const std::string& sound, uint32_t index,
                                 const std::string& extension) const {
    // In the keytar, sound "key" with index 3 and ".wav" ends in "/keytar/snd/key3.wav".
    return prelude.getBundleDir() + "/" + dir + "/snd/" + sound + std::to_string(index) + extension;
}

void Instrument::preloadNotes(const std::string& sound, uint32_t count,
                              const std::string& extension) const {
    auto& audio = engine::AudioEngine::getInstance();
    for (uint32_t i = 0; i < count; ++i) audio.preloadEffect(notePath(sound, i, extension));
}

unsigned Instrument::playNote(const std::string& sound, uint32_t index,
                              const std::string& extension, bool loop) const {
    return engine::AudioEngine::getInstance().playEffect(notePath(sound, index, extension), loop,
                                                         1.0f, 0.0f, 1.0f);
}

ExplosionParticles* Instrument::addSparkles(Sparkle look) const {
    ExplosionParticles* particles = makeSparkles(look);
    layer->addChild(particles, PARTICLES_Z_ORDER);
    return particles;
}

size_t Instrument::addCounter(const std::string& eventName) {
    // Counters are only ever appended, so an index handed out earlier stays valid. A name added
    // twice makes two counters, and the lookup by name finds the first.
    counters.emplace_back(eventName, 0);
    return counters.size() - 1;
}

int32_t Instrument::getCount(const std::string& eventName) const {
    for (const auto& [name, value] : counters)
        if (name == eventName) return value;
    // The value -1 tells an unknown name from a counter that is still at 0.
    return -1;
}

void Instrument::exit(const std::function<void()>& beforeLeaving) {
    // beforeLeaving is captured by reference and may be a temporary default argument, so the
    // lambda is valid only until exit returns and must not be stored for later.
    prelude.leave([this, &beforeLeaving] {
        System* system = System::getInstance();
        // Counters still at 0 are reported too.
        for (const auto& [name, value] : counters)
            system->trackEvent("UserBehaviour", "click", name, value);
        if (beforeLeaving) beforeLeaving();
    });
}

void QuickRow::start(const CfgReader& config) {
    rowTime = config.getFloat("RowTime");
    keysInRowToParticle = config.getInt("KeysInRowToParticle");
    elapsed = lastKeyTime = 0.f;
    keysInRow = 0;
}

bool QuickRow::note() {
    // With a RowTime of 0.5, notes at 2.0, 2.3 and 2.6 seconds bring keysInRow to 0, 1 and 2 if
    // the first one follows a pause. A gap of exactly RowTime starts a new row, which agrees with
    // paused().
    const bool quick = elapsed - lastKeyTime < rowTime;
    if (quick) {
        ++keysInRow;
    } else {
        keysInRow = 0;
    }
    // Updated after the comparison and in both cases, so the gap is measured from the previous
    // note and not from the start of the row.
    lastKeyTime = elapsed;
    return quick;
}
