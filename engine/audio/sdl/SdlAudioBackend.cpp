#include "engine/audio/sdl/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlAudio";
constexpr int kChannels = 32;
// Frames per mixing buffer: 512 at 44.1 kHz is about 11.6 ms, so a note follows the finger
// within a frame or so.
constexpr int kMixFrames = 512;

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}
}  // namespace

struct SdlAudioBackend::Impl {
    bool ready = false;           // a device is open
    bool holdsSubsystem = false;  // SDL_InitSubSystem(AUDIO) to be undone
    int mixFlags = 0;
    std::string driver;

    Mix_Music* music = nullptr;
    std::string musicFile;  // the file `music` was loaded from (also when loading failed)
    float musicVolume = 1.f;

    std::map<std::string, Mix_Chunk*> chunks;  // null: the file could not be decoded
    std::vector<unsigned> channelOwner = std::vector<unsigned>(kChannels, 0);
    std::set<std::string> reported;

    bool openDevice() {
        return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kMixFrames) == 0;
    }

    void open() {
        holdsSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        ready = holdsSubsystem && openDevice();
        if (!ready) openDummy();
        if (!ready) return;
        driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        mixFlags = Mix_Init(MIX_INIT_MP3);
        Mix_AllocateChannels(kChannels);
        ENGINE_LOGD(kTag, "audio driver %s", driver.c_str());
    }

    // The default driver has no device: start the audio subsystem again on SDL's "dummy"
    // driver. When another part of the process holds the subsystem, only its driver is
    // switched (SDL_AudioInit); the mixer then finds the subsystem running.
    void openDummy() {
        ENGINE_LOGW(kTag, "no sound device (%s); continuing silently with the dummy driver",
                    SDL_GetError());
        if (holdsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_WasInit(SDL_INIT_AUDIO)) {
            holdsSubsystem = false;
            ready = SDL_AudioInit("dummy") == 0 && openDevice();
        } else {
            holdsSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            ready = holdsSubsystem && openDevice();
        }
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!ready) ENGINE_LOGE(kTag, "cannot open any audio driver: %s", SDL_GetError());
    }

    void close() {
        if (ready) {
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
            if (music) Mix_FreeMusic(music);
            for (auto& [file, chunk] : chunks)
                if (chunk) Mix_FreeChunk(chunk);
            Mix_CloseAudio();
            if (mixFlags) Mix_Quit();
        }
        if (holdsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // A file that cannot be played is reported the first time only.
    void reportOnce(const std::string& file, const char* why) {
        if (reported.insert(file).second)
            ENGINE_LOGW(kTag, "cannot play %s (%s); it stays silent", file.c_str(), why);
    }

    Mix_Chunk* chunk(const std::string& file) {
        auto it = chunks.find(file);
        if (it != chunks.end()) return it->second;
        const std::string path = FileUtils::getInstance().fullPathForFilename(file);
        Mix_Chunk* decoded = nullptr;
        if (path.empty()) {
            reportOnce(file, "not found");
        } else if (!(decoded = Mix_LoadWAV(path.c_str()))) {
            reportOnce(file, Mix_GetError());
        }
        return chunks[file] = decoded;
    }

    void freeMusic() {
        Mix_HaltMusic();
        if (music) Mix_FreeMusic(music);
        music = nullptr;
        musicFile.clear();
    }
};

SdlAudioBackend::SdlAudioBackend() : _impl(std::make_unique<Impl>()) {
    _impl->open();
}

SdlAudioBackend::~SdlAudioBackend() {
    _impl->close();
}

std::string SdlAudioBackend::getDriverName() const {
    return _impl->driver;
}

// --- Music ----------------------------------------------------------------------------------

void SdlAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    if (!_impl->ready) return;
    if (file != _impl->musicFile || !_impl->music) {
        _impl->freeMusic();
        _impl->musicFile = file;
        const std::string path = FileUtils::getInstance().fullPathForFilename(file);
        if (path.empty()) {
            _impl->reportOnce(file, "not found");
        } else if (!(_impl->music = Mix_LoadMUS(path.c_str()))) {
            _impl->reportOnce(file, Mix_GetError());
        }
    }
    if (!_impl->music) return;
    Mix_VolumeMusic(mixerVolume(_impl->musicVolume));
    if (Mix_PlayMusic(_impl->music, loop ? -1 : 1) != 0) _impl->reportOnce(file, Mix_GetError());
}

void SdlAudioBackend::stopBackgroundMusic(bool releaseData) {
    if (!_impl->ready) return;
    if (releaseData) {
        _impl->freeMusic();
    } else {
        Mix_HaltMusic();
    }
}

void SdlAudioBackend::pauseBackgroundMusic() {
    if (_impl->ready) Mix_PauseMusic();
}

void SdlAudioBackend::resumeBackgroundMusic() {
    if (_impl->ready) Mix_ResumeMusic();
}

bool SdlAudioBackend::isBackgroundMusicPlaying() const {
    return _impl->ready && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudioBackend::setBackgroundMusicVolume(float volume) {
    _impl->musicVolume = volume;
    if (_impl->ready) Mix_VolumeMusic(mixerVolume(volume));
}

float SdlAudioBackend::getBackgroundMusicVolume() const {
    return _impl->musicVolume;
}

// --- Effects --------------------------------------------------------------------------------

void SdlAudioBackend::playEffect(unsigned id, const std::string& file, bool loop, float /*pitch*/,
                                 float pan, float gain) {
    if (!_impl->ready) return;
    Mix_Chunk* chunk = _impl->chunk(file);
    if (!chunk) return;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
        ENGINE_LOGD(kTag, "no free channel for %s", file.c_str());
        return;
    }
    _impl->channelOwner[static_cast<size_t>(channel)] = id;
    Mix_Volume(channel, mixerVolume(gain));
    // pan -1 .. 1: the far side is turned down, the near side stays full.
    const auto left = static_cast<Uint8>(std::lround(255 * std::min(1.f, 1.f - pan)));
    const auto right = static_cast<Uint8>(std::lround(255 * std::min(1.f, 1.f + pan)));
    Mix_SetPanning(channel, left, right);
}

void SdlAudioBackend::stopEffect(unsigned id) {
    if (!_impl->ready || id == 0) return;
    // A channel's owner changes only when another effect starts on it, so an id that ended
    // long ago never stops somebody else's sound.
    for (int channel = 0; channel < kChannels; ++channel) {
        unsigned& owner = _impl->channelOwner[static_cast<size_t>(channel)];
        if (owner != id) continue;
        Mix_HaltChannel(channel);
        owner = 0;
    }
}

void SdlAudioBackend::stopAllEffects() {
    if (!_impl->ready) return;
    Mix_HaltChannel(-1);
    std::fill(_impl->channelOwner.begin(), _impl->channelOwner.end(), 0u);
}

void SdlAudioBackend::preloadEffect(const std::string& file) {
    if (_impl->ready) _impl->chunk(file);
}

void SdlAudioBackend::unloadEffect(const std::string& file) {
    auto it = _impl->chunks.find(file);
    if (it == _impl->chunks.end()) return;
    if (Mix_Chunk* chunk = it->second) {
        for (int channel = 0; channel < kChannels; ++channel) {
            if (Mix_GetChunk(channel) != chunk) continue;
            Mix_HaltChannel(channel);
            _impl->channelOwner[static_cast<size_t>(channel)] = 0;
        }
        Mix_FreeChunk(chunk);
    }
    _impl->chunks.erase(it);
}

size_t SdlAudioBackend::getCachedEffectCount() const {
    return static_cast<size_t>(std::count_if(_impl->chunks.begin(), _impl->chunks.end(),
                                             [](const auto& c) { return c.second != nullptr; }));
}

}  // namespace engine
