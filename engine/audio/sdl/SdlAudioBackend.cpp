#include "engine/audio/sdl/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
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

namespace {

// One stream's state. The sound thread reads and writes it only inside the mixer's post-mix
// callback; the main thread changes the list of streams only while that callback is unset
// (Mix_SetPostMix takes the mixer's lock, so no callback runs meanwhile).
struct MixedStream {
    unsigned id = 0;
    PcmSource source;
    SDL_AudioStream* converter = nullptr;  // null: the source's format is the device's
    std::vector<int16_t> pcm;              // the source's frames
    std::vector<Uint8> mixed;              // the device's bytes to mix in
    std::atomic<bool> paused{false};
    std::atomic<int64_t> soundFrames{0};  // frames the source answered as sound
    int rate = 0;
    ~MixedStream() {
        if (converter) SDL_FreeAudioStream(converter);
    }
};

constexpr int kStreamChannels = 2;
constexpr size_t kStreamPiece = 1024;  // frames asked of a source at a time when converting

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

    int deviceRate = MIX_DEFAULT_FREQUENCY;
    Uint16 deviceFormat = MIX_DEFAULT_FORMAT;
    int deviceChannels = kStreamChannels;
    std::atomic<int> deviceBufferFrames{
        kMixFrames};  // frames the device holds before they are heard
    std::vector<std::unique_ptr<MixedStream>> streams;

    // The sound thread: each stream's next piece, mixed over what the mixer made.
    static void mixStreams(void* self, Uint8* out, int bytes) {
        auto& d = *static_cast<Impl*>(self);
        const int frameBytes = SDL_AUDIO_BITSIZE(d.deviceFormat) / 8 * d.deviceChannels;
        d.deviceBufferFrames = bytes / frameBytes;
        for (auto& stream : d.streams)
            if (!stream->paused) d.mixStream(*stream, out, bytes, frameBytes);
    }

    void mixStream(MixedStream& s, Uint8* out, int bytes, int frameBytes) {
        const size_t frames = static_cast<size_t>(bytes / frameBytes);
        if (!s.converter) {
            s.pcm.resize(frames * kStreamChannels);
            s.soundFrames += static_cast<int64_t>(s.source(s.pcm.data(), frames));
            SDL_MixAudioFormat(out, reinterpret_cast<const Uint8*>(s.pcm.data()), deviceFormat,
                               static_cast<Uint32>(bytes), SDL_MIX_MAXVOLUME);
            return;
        }
        s.pcm.resize(kStreamPiece * kStreamChannels);
        while (SDL_AudioStreamAvailable(s.converter) < bytes) {
            s.soundFrames += static_cast<int64_t>(s.source(s.pcm.data(), kStreamPiece));
            if (SDL_AudioStreamPut(s.converter, s.pcm.data(),
                                   int(kStreamPiece * kStreamChannels * 2)) != 0)
                return;
        }
        s.mixed.resize(static_cast<size_t>(bytes));
        const int got = SDL_AudioStreamGet(s.converter, s.mixed.data(), bytes);
        if (got > 0)
            SDL_MixAudioFormat(out, s.mixed.data(), deviceFormat, static_cast<Uint32>(got),
                               SDL_MIX_MAXVOLUME);
    }

    // Runs `change` on the list of streams while no post-mix callback can run.
    template <typename Change>
    void changeStreams(Change change) {
        Mix_SetPostMix(nullptr, nullptr);
        change();
        if (!streams.empty()) Mix_SetPostMix(&Impl::mixStreams, this);
    }

    MixedStream* findStream(unsigned id) const {
        for (const auto& s : streams)
            if (s->id == id) return s.get();
        return nullptr;
    }

    bool openDevice() {
        return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kMixFrames) == 0;
    }

    void open() {
        holdsSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        ready = holdsSubsystem && openDevice();
        if (!ready) openDummy();
        if (!ready) return;
        driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        int channels = 0;
        if (Mix_QuerySpec(&deviceRate, &deviceFormat, &channels) != 0) deviceChannels = channels;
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
            changeStreams([this] { streams.clear(); });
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

// --- Streams --------------------------------------------------------------------------------

int SdlAudioBackend::getStreamRate() const {
    return _impl->deviceRate;
}

void SdlAudioBackend::openStream(unsigned id, int rate, PcmSource source) {
    if (!_impl->ready || rate <= 0) return;
    auto stream = std::make_unique<MixedStream>();
    stream->id = id;
    stream->rate = rate;
    stream->source = std::move(source);
    if (rate != _impl->deviceRate || _impl->deviceFormat != AUDIO_S16SYS ||
        _impl->deviceChannels != kStreamChannels) {
        stream->converter =
            SDL_NewAudioStream(AUDIO_S16SYS, kStreamChannels, rate, _impl->deviceFormat,
                               static_cast<Uint8>(_impl->deviceChannels), _impl->deviceRate);
        if (!stream->converter) {
            ENGINE_LOGW(kTag, "cannot convert a %d Hz stream for the device: %s", rate,
                        SDL_GetError());
            return;
        }
    }
    _impl->changeStreams([&] { _impl->streams.push_back(std::move(stream)); });
}

void SdlAudioBackend::closeStream(unsigned id) {
    if (!_impl->findStream(id)) return;
    _impl->changeStreams(
        [&] { std::erase_if(_impl->streams, [id](const auto& s) { return s->id == id; }); });
}

void SdlAudioBackend::pauseStream(unsigned id, bool paused) {
    if (MixedStream* s = _impl->findStream(id)) s->paused = paused;
}

double SdlAudioBackend::getStreamSeconds(unsigned id) const {
    const MixedStream* s = _impl->findStream(id);
    if (!s) return 0.0;
    // What the device still holds has not been heard yet.
    const double pulled = static_cast<double>(s->soundFrames.load()) / s->rate;
    return std::max(
        0.0, pulled - static_cast<double>(_impl->deviceBufferFrames.load()) / _impl->deviceRate);
}

size_t SdlAudioBackend::getCachedEffectCount() const {
    return static_cast<size_t>(std::count_if(_impl->chunks.begin(), _impl->chunks.end(),
                                             [](const auto& c) { return c.second != nullptr; }));
}

}  // namespace engine
