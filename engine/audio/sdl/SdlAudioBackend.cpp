#include "engine/audio/sdl/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlAudio";
// Frames per mixing buffer: 256 at 44.1 kHz is 5.8 ms, so a note is heard within about two
// buffers of the touch. A device that will not take it gets the mixer's usual 512.
constexpr int kMixFrames = 256;
constexpr int kFallbackMixFrames = 512;

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}
}  // namespace

namespace {

// One stream's state. The sound thread reads and writes it only inside the post-mix
// callback; the main thread changes the list of streams only under Impl::lock.
struct MixedStream {
    unsigned id = 0;
    PcmSource source;
    SDL_AudioStream* converter = nullptr;  // null: the source's format is the device's
    std::vector<int16_t> pcm;              // the source's frames
    std::vector<Uint8> mixed;              // the converted bytes (the device's format) to mix in
    std::atomic<bool> paused{false};
    std::atomic<int64_t> soundFrames{0};  // frames the source answered as sound
    int rate = 0;
    ~MixedStream() {
        if (converter) SDL_FreeAudioStream(converter);
    }
};

constexpr int kStreamChannels = 2;
constexpr size_t kStreamPiece = 1024;  // frames asked of a source at a time when converting
constexpr float kSampleScale = 32768.f;

}  // namespace

struct SdlAudioBackend::Impl {
    bool ready = false;           // a device is open
    bool holdsSubsystem = false;  // SDL_InitSubSystem(AUDIO) to be undone
    int mixFlags = 0;
    std::string driver;

    Mix_Music* music = nullptr;
    std::string musicFile;  // the file `music` was loaded from (also when loading failed)
    float musicVolume = 1.f;

    // Effects: decoded once per file (null: the file could not be decoded), played by our mix
    // stage in the post-mix callback, over the music SDL_mixer made.
    std::map<std::string, std::shared_ptr<const MixerSound>> sounds;
    std::unique_ptr<Mixer> mixer;
    std::vector<float> bed;  // the device buffer in stereo floats (sound thread)
    std::set<std::string> reported;

    int deviceRate = MIX_DEFAULT_FREQUENCY;
    Uint16 deviceFormat = MIX_DEFAULT_FORMAT;
    int deviceChannels = kStreamChannels;
    std::atomic<int> deviceBufferFrames{
        kMixFrames};  // frames the device holds before they are heard
    std::vector<std::unique_ptr<MixedStream>> streams;
    // Held by the sound thread while it mixes, and by the main thread while it changes the
    // voices or the streams (briefly: a command, never a decoding).
    std::mutex lock;

    // The sound thread: the music SDL_mixer made, the streams and our voices, limited.
    static void mixOutput(void* self, Uint8* out, int bytes) {
        auto& d = *static_cast<Impl*>(self);
        const std::lock_guard<std::mutex> held(d.lock);
        const int frameBytes = SDL_AUDIO_BITSIZE(d.deviceFormat) / 8 * d.deviceChannels;
        const int frames = bytes / frameBytes;
        d.deviceBufferFrames = frames;
        // The device's format is signed 16-bit (Mix_OpenAudio keeps the format it is given).
        auto* samples = reinterpret_cast<int16_t*>(out);
        const auto count = static_cast<size_t>(frames);
        const auto channels = static_cast<size_t>(d.deviceChannels);
        d.bed.assign(2 * count, 0.f);
        d.addToBed(samples, count, channels);
        for (auto& stream : d.streams)
            if (!stream->paused) d.mixStream(*stream, count);
        d.mixer->mix(d.bed.data(), count);
        for (size_t f = 0; f < count; ++f) {
            int16_t* frame = samples + f * channels;
            if (channels == 1) {
                frame[0] = toSample(0.5f * (d.bed[2 * f] + d.bed[2 * f + 1]));
            } else {
                frame[0] = toSample(d.bed[2 * f]);
                frame[1] = toSample(d.bed[2 * f + 1]);
            }
        }
    }

    static int16_t toSample(float v) {
        return static_cast<int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
    }

    // Adds `frames` frames of `channels` interleaved samples to the bed (its first two
    // channels; a single one to both sides).
    void addToBed(const int16_t* pcm, size_t frames, size_t channels) {
        for (size_t f = 0; f < frames; ++f) {
            const int16_t* frame = pcm + f * channels;
            bed[2 * f] += float(frame[0]) / kSampleScale;
            bed[2 * f + 1] += float(frame[channels > 1 ? 1 : 0]) / kSampleScale;
        }
    }

    // The stream's next `frames` frames, added to the bed before the limiter.
    void mixStream(MixedStream& s, size_t frames) {
        if (!s.converter) {
            s.pcm.resize(frames * kStreamChannels);
            s.soundFrames += static_cast<int64_t>(s.source(s.pcm.data(), frames));
            addToBed(s.pcm.data(), frames, kStreamChannels);
            return;
        }
        const auto channels = static_cast<size_t>(deviceChannels);
        const int bytes = static_cast<int>(frames * channels * sizeof(int16_t));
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
            addToBed(reinterpret_cast<const int16_t*>(s.mixed.data()),
                     static_cast<size_t>(got) / channels / sizeof(int16_t), channels);
    }

    MixedStream* findStream(unsigned id) const {
        for (const auto& s : streams)
            if (s->id == id) return s.get();
        return nullptr;
    }

    bool openDevice() {
        if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, 2, kMixFrames) == 0) return true;
        return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, 2, kFallbackMixFrames) == 0;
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
        // SDL_mixer's own channels stay unused: effects are ours.
        Mix_AllocateChannels(0);
        mixer = std::make_unique<Mixer>(deviceRate);
        Mix_SetPostMix(&Impl::mixOutput, this);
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
            Mix_SetPostMix(nullptr, nullptr);
            streams.clear();
            Mix_HaltMusic();
            if (music) Mix_FreeMusic(music);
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

    // The file decoded (SDL_mixer converts WAV and MP3 to the device's rate and format), as
    // our stereo floats.
    std::shared_ptr<const MixerSound> sound(const std::string& file) {
        auto it = sounds.find(file);
        if (it != sounds.end()) return it->second;
        const std::string path = FileUtils::getInstance().fullPathForFilename(file);
        std::shared_ptr<MixerSound> decoded;
        if (path.empty()) {
            reportOnce(file, "not found");
        } else if (Mix_Chunk* chunk = Mix_LoadWAV(path.c_str())) {
            decoded = std::make_shared<MixerSound>();
            const auto* pcm = reinterpret_cast<const int16_t*>(chunk->abuf);
            const auto channels = static_cast<size_t>(deviceChannels);
            const size_t frames = chunk->alen / sizeof(int16_t) / channels;
            decoded->samples.resize(2 * frames);
            for (size_t f = 0; f < frames; ++f) {
                decoded->samples[2 * f] = float(pcm[f * channels]) / kSampleScale;
                decoded->samples[2 * f + 1] =
                    float(pcm[f * channels + (channels > 1 ? 1 : 0)]) / kSampleScale;
            }
            Mix_FreeChunk(chunk);
        } else {
            reportOnce(file, Mix_GetError());
        }
        return sounds[file] = decoded;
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

int SdlAudioBackend::getBufferFrames() const {
    return _impl->deviceBufferFrames;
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
    std::shared_ptr<const MixerSound> sound = _impl->sound(file);
    if (!sound) return;
    const std::lock_guard<std::mutex> held(_impl->lock);
    _impl->mixer->play(id, std::move(sound), loop, gain, pan);
}

void SdlAudioBackend::stopEffect(unsigned id) {
    if (!_impl->ready || id == 0) return;
    const std::lock_guard<std::mutex> held(_impl->lock);
    _impl->mixer->stop(id);
}

void SdlAudioBackend::stopAllEffects() {
    if (!_impl->ready) return;
    const std::lock_guard<std::mutex> held(_impl->lock);
    _impl->mixer->stopAll();
}

void SdlAudioBackend::preloadEffect(const std::string& file) {
    if (_impl->ready) _impl->sound(file);
}

void SdlAudioBackend::unloadEffect(const std::string& file) {
    auto it = _impl->sounds.find(file);
    if (it == _impl->sounds.end()) return;
    if (it->second) {
        const std::lock_guard<std::mutex> held(_impl->lock);
        _impl->mixer->drop(it->second.get());
    }
    _impl->sounds.erase(it);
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
    const std::lock_guard<std::mutex> held(_impl->lock);
    _impl->streams.push_back(std::move(stream));
}

void SdlAudioBackend::closeStream(unsigned id) {
    if (!_impl->findStream(id)) return;
    const std::lock_guard<std::mutex> held(_impl->lock);
    std::erase_if(_impl->streams, [id](const auto& s) { return s->id == id; });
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
    return static_cast<size_t>(std::count_if(_impl->sounds.begin(), _impl->sounds.end(),
                                             [](const auto& c) { return c.second != nullptr; }));
}

}  // namespace engine
