#include "Classes/games/music/Instrument.h"

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/System.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/Scene.h"

Instrument::Instrument() = default;
Instrument::~Instrument() = default;

void Instrument::open(engine::Layer* screenLayer, const GameInfo& game,
                      std::function<void()> onExit) {
    layer = screenLayer;
    const std::string layout = game.layout;
    dir = layout.substr(0, layout.find('/'));
    prelude.open(layer, game, std::move(onExit));
}

engine::Node* Instrument::node(const std::string& id) const {
    return prelude.node(id);
}

Instrument::KeyGroup Instrument::setupKeys(const std::string& prefix, Pressed pressed,
                                           std::function<void(uint32_t)> playNote) {
    KeyGroup group;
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
        if (pressed != Pressed::KeyUntouched) shown->setVisible(false);
        group.helper->setKey(key, i);
        group.helper->setKeyPressed(shown, i);
    }
    group.helper->setPlayNoteCallback(std::move(playNote));
    layer->addChild(group.helper);
    return group;
}

std::string Instrument::notePath(const std::string& sound, uint32_t index,
                                 const std::string& extension) const {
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
    counters.emplace_back(eventName, 0);
    return counters.size() - 1;
}

int32_t Instrument::getCount(const std::string& eventName) const {
    for (const auto& [name, value] : counters)
        if (name == eventName) return value;
    return -1;
}

void Instrument::exit(const std::function<void()>& beforeLeaving) {
    prelude.leave([this, &beforeLeaving] {
        System* system = System::getInstance();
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
    const bool quick = elapsed - lastKeyTime < rowTime;
    if (quick) {
        ++keysInRow;
    } else {
        keysInRow = 0;
    }
    lastKeyTime = elapsed;
    return quick;
}
