#pragma once
// The app's sound: one background music track and any number of sound effects, played by the
// selected backend. Main thread only.
//
// Backends: the virtual one (the default; deterministic and silent, follows the virtual clock
// of SceneManager by itself, records every command — see VirtualAudioBackend.h) for headless
// runs and tests, and the SDL2_mixer one for real sound (the windowed host selects it; without
// a sound device it falls back to SDL's silent dummy driver). Selecting a backend stops every
// sound of the previous one and always starts a fresh backend.
//
// Music: isBackgroundMusicPlaying() is true from play until the track ends (never for a
// looping track) or is stopped; it is false while paused, and a paused track does not advance.
// Effects: playEffect answers an id (never 0, never reused) that stopEffect takes; stopping an
// id that has ended or is unknown does nothing.
//
// Streams: a PCM source (a video's sound) pulled by the device as it plays, mixed over the
// music and effects. The SDL backend pulls on its sound thread; the virtual one on the main
// thread, as much as the host's frames say has been played (VirtualAudioBackend::advanceStreams).
// Without a sound device a stream stays silent and its clock stands at 0.

#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class SdlAudioBackend;
class VirtualAudioBackend;

class AudioEngine {
public:
    /// One per process: the program has one sound device and one mixer.
    static AudioEngine& getInstance();

    // --- Backend ----------------------------------------------------------------------------
    /// A fresh virtual backend (owned by the engine; valid until the next selection).
    VirtualAudioBackend& useVirtualBackend();
    /// A fresh SDL2_mixer backend (owned by the engine; valid until the next selection).
    SdlAudioBackend& useSdlBackend();
    /// The virtual backend when it is the selected one, else null.
    VirtualAudioBackend* getVirtualBackend() const;

    // --- Background music -------------------------------------------------------------------
    /// Replaces the current track (WAV or MP3), from its start.
    void playBackgroundMusic(const std::string& file, bool loop = false);
    /// Stops the track; `releaseData` also frees its decoded data (otherwise kept for a
    /// replay of the same file).
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    /// Continues a paused track where it was; nothing when none is paused.
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    /// 0 (silent) .. 1 (full); clamped. Kept across tracks. This is the screen's own volume:
    /// what is heard is it times the music level below.
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const;

    // --- The listener's levels --------------------------------------------------------------
    /// The levels the parents chose, 0..1 (clamped; 1 until set), beneath every screen's own
    /// volume: the music heard is level × the screen's volume, an effect level × its gain.
    /// A new music level is heard at once; a new effects level from the next effect on.
    void setMusicLevel(float level);
    void setEffectsLevel(float level);

    // --- Effects ----------------------------------------------------------------------------
    /// Plays the file once (or looping until stopped). pitch 1 = as recorded (the SDL backend
    /// always plays at the recorded pitch), pan -1 (left) .. 1 (right), gain 0..1 (clamped).
    /// Answers the effect's id.
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.f,
                        float pan = 0.f, float gain = 1.f);
    void stopEffect(unsigned id);
    void stopAllEffects();
    /// Decodes the file ahead of its first play; unloadEffect stops its effects and frees it.
    void preloadEffect(const std::string& file);
    void unloadEffect(const std::string& file);

    // --- Streams ----------------------------------------------------------------------------
    /// The rate (Hz) to make a stream's sound at, so that it needs no resampling.
    int getStreamRate() const;
    /// Starts pulling `source` (interleaved stereo, signed 16-bit, `rate` Hz); answers the
    /// stream's id (never 0, never reused). The source is called on the backend's sound
    /// thread (see the file comment) until closeStream, and must not block that thread for
    /// long; its captures must outlive the stream.
    unsigned openStream(int rate, PcmSource source);
    /// Stops the stream; once this returns its source is never called again.
    void closeStream(unsigned id);
    /// A paused stream is not pulled and its clock stands still.
    void pauseStream(unsigned id, bool paused);
    /// The stream's clock: seconds of its source's sound (the frames the source answered as
    /// sound) that have been heard, i.e. pulled less what still waits in the device.
    double getStreamSeconds(unsigned id) const;

private:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    void applyMusicVolume();  // the screen's volume times the music level, to the backend

    std::unique_ptr<AudioBackend> _backend;
    VirtualAudioBackend* _virtual = nullptr;  // _backend when it is the virtual one
    unsigned _nextEffectId = 1;
    unsigned _nextStreamId = 1;
    float _musicVolume = 1.f;  // the screen's own, as last set
    float _musicLevel = 1.f;
    float _effectsLevel = 1.f;
};

}  // namespace engine
