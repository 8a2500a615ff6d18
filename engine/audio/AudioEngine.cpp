/*
 * Passes sound commands to one selected backend and adds clamped volumes, the listener's levels
 * and the ids of effects and streams. The constructor already selects a backend, so the calls
 * forward without a null check. Selecting another destroys the old one first; the levels and id
 * counters carry over, while the music volume goes back to full.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>

#include "engine/audio/sdl/SdlAudioBackend.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"

namespace engine {

namespace {
float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
}  // namespace

AudioEngine& AudioEngine::getInstance() {
    static AudioEngine instance;
    return instance;
}

AudioEngine::AudioEngine() {
    useVirtualBackend();
}

AudioEngine::~AudioEngine() = default;

VirtualAudioBackend& AudioEngine::useVirtualBackend() {
    _backend.reset();  // the previous backend stops its sounds and closes its device first
    auto backend = std::make_unique<VirtualAudioBackend>();
    _virtual = backend.get();
    _backend = std::move(backend);
    _musicVolume = 1.f;  // a fresh backend plays at full volume; a level below full applies to it
    if (_musicLevel < 1.f) applyMusicVolume();
    return *_virtual;
}

SdlAudioBackend& AudioEngine::useSdlBackend() {
    _backend.reset();
    // Cleared because the virtual backend it may have pointed to is gone; getVirtualBackend now
    // answers null.
    _virtual = nullptr;
    auto backend = std::make_unique<SdlAudioBackend>();
    SdlAudioBackend& sdl = *backend;
    _backend = std::move(backend);
    _musicVolume = 1.f;
    if (_musicLevel < 1.f) applyMusicVolume();
    return sdl;
}

VirtualAudioBackend* AudioEngine::getVirtualBackend() const {
    return _virtual;
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    _backend->playBackgroundMusic(file, loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    _backend->stopBackgroundMusic(releaseData);
}

void AudioEngine::pauseBackgroundMusic() {
    _backend->pauseBackgroundMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    _backend->resumeBackgroundMusic();
}

bool AudioEngine::isBackgroundMusicPlaying() const {
    return _backend->isBackgroundMusicPlaying();
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    _musicVolume = clamp01(volume);
    applyMusicVolume();
}

// Answers the volume as last set, without the level: with volume 0.8 and level 0.5 the backend is
// given 0.4, but this answers 0.8.
float AudioEngine::getBackgroundMusicVolume() const {
    return _musicVolume;
}

void AudioEngine::applyMusicVolume() {
    _backend->setBackgroundMusicVolume(_musicVolume * _musicLevel);
}

void AudioEngine::setMusicLevel(float level) {
    _musicLevel = clamp01(level);
    applyMusicVolume();
}

// Only stored here: playEffect reads it, so effects already playing keep the gain they were
// started with.
void AudioEngine::setEffectsLevel(float level) {
    _effectsLevel = clamp01(level);
}

unsigned AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                 float gain) {
    // The counter runs on across backends, so an id from an earlier backend does not match a newer
    // effect.
    const unsigned id = _nextEffectId++;
    // A gain of 2 is clamped to 1 before the level applies, so at level 0.5 the backend gets 0.5.
    // The pitch goes through unchanged.
    _backend->playEffect(id, file, loop, pitch, std::clamp(pan, -1.f, 1.f), clamp01(gain) * _effectsLevel);
    return id;
}

void AudioEngine::stopEffect(unsigned id) {
    _backend->stopEffect(id);
}

void AudioEngine::stopAllEffects() {
    _backend->stopAllEffects();
}

void AudioEngine::preloadEffect(const std::string& file) {
    _backend->preloadEffect(file);
}

void AudioEngine::unloadEffect(const std::string& file) {
    _backend->unloadEffect(file);
}

int AudioEngine::getStreamRate() const {
    return _backend->getStreamRate();
}

// Stream ids have their own counter, so a stream and an effect can hold the same number; an id
// belongs only in the calls of its own kind.
unsigned AudioEngine::openStream(int rate, PcmSource source) {
    const unsigned id = _nextStreamId++;
    _backend->openStream(id, rate, std::move(source));
    return id;
}

void AudioEngine::closeStream(unsigned id) {
    _backend->closeStream(id);
}

void AudioEngine::pauseStream(unsigned id, bool paused) {
    _backend->pauseStream(id, paused);
}

double AudioEngine::getStreamSeconds(unsigned id) const {
    return _backend->getStreamSeconds(id);
}

}  // namespace engine
