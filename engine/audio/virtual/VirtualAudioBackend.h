#pragma once
// Silent, deterministic sound for headless runs and tests.
//
// Time: the backend reads SceneManager's virtual clock (getTotalTime, advanced by drawFrame)
// whenever it is asked, so it needs no update of its own and no host code; a
// SceneManager::reset that restarts the clock is bridged (time continues from the last
// reading). Durations come from the files themselves: WAV from its header (data size / byte
// rate), MP3 from a scan of its frames. A missing or unreadable file lasts 0 s (music ends at
// once) and is reported once.
//
// Streams: the virtual device plays them on the host's frame clock, not the scene manager's
// (a video plays while the app's frames are stopped): each advanceStreams(seconds) pulls that
// many seconds of every open, unpaused stream from its source, on the calling (main) thread.
// The headless host calls it before every frame. What was pulled is counted and measured
// (getStreamPlay), so tests can check that sound was played.
//
// Every command is appended to a public call log (queries are not recorded).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

/// One recorded command. Fields a command does not use keep their defaults.
struct AudioCall {
    enum class Kind {
        PlayMusic,
        StopMusic,
        PauseMusic,
        ResumeMusic,
        SetMusicVolume,
        PlayEffect,
        StopEffect,
        StopAllEffects,
        PreloadEffect,
        UnloadEffect,
        OpenStream,
        CloseStream,
        PauseStream,
        ResumeStream,
    };
    Kind kind = Kind::PlayMusic;
    std::string file;                          // PlayMusic, PlayEffect, PreloadEffect, UnloadEffect
    bool loop = false;                         // PlayMusic, PlayEffect
    bool releaseData = false;                  // StopMusic
    float volume = 1.f;                        // SetMusicVolume
    float pitch = 1.f, pan = 0.f, gain = 1.f;  // PlayEffect
    unsigned id = 0;                           // PlayEffect, StopEffect, the streams' commands
    int rate = 0;                              // OpenStream (Hz)
    double time = 0.0;                         // virtual seconds when the command came
};

class VirtualAudioBackend : public AudioBackend {
public:
    VirtualAudioBackend();
    ~VirtualAudioBackend() override;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override;

    void playEffect(unsigned id, const std::string& file, bool loop, float pitch, float pan,
                    float gain) override;
    void stopEffect(unsigned id) override;
    void stopAllEffects() override;
    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;

    /// 48 000 Hz.
    int getStreamRate() const override;
    void openStream(unsigned id, int rate, PcmSource source) override;
    void closeStream(unsigned id) override;
    void pauseStream(unsigned id, bool paused) override;
    /// Sound frames pulled so far over the stream's rate (nothing waits in a virtual device).
    double getStreamSeconds(unsigned id) const override;

    /// The device plays `seconds` more of every open, unpaused stream (see the file comment).
    void advanceStreams(double seconds);
    /// What a stream (open or closed) has played: frames pulled, the frames of them that the
    /// source answered as sound, and the loudest sample among those (0..32768).
    struct StreamPlay {
        int64_t frames = 0;
        int64_t soundFrames = 0;
        int peak = 0;
    };
    StreamPlay getStreamPlay(unsigned id) const;

    // --- For tests and the headless host ----------------------------------------------------
    const std::vector<AudioCall>& getCallLog() const { return _log; }
    void clearCallLog() { _log.clear(); }
    /// Virtual seconds (see the file comment).
    double now() const;
    /// The current track ("" after stop), whether it is paused, and how far it has played in
    /// seconds (wrapped for a looping track).
    const std::string& getBackgroundMusicFile() const { return _music.file; }
    bool isBackgroundMusicPaused() const { return _music.paused; }
    double getBackgroundMusicPosition() const;
    /// An effect sounds from its play until its duration has passed (until stopped when
    /// looping).
    bool isEffectPlaying(unsigned id) const;
    std::vector<unsigned> getPlayingEffects() const;

    /// Length in seconds of a WAV or MP3 file (resolved through FileUtils); nothing when the
    /// file is missing or not a sound file we can measure.
    static std::optional<double> fileDuration(const std::string& file);

private:
    struct Track {
        std::string file;
        double duration = 0.0;  // seconds
        bool loop = false;
        double startedAt = 0.0;     // virtual time of play or of the last resume
        double playedBefore = 0.0;  // seconds played before the last resume
        bool paused = false;
    };
    void record(AudioCall call);
    double durationOf(const std::string& file);
    double played(const Track& track) const;
    bool sounding(const Track& track) const;

    struct Stream {
        int rate = 0;
        PcmSource source;  // empty once closed
        bool paused = false;
        double owed = 0.0;  // frames due but not yet pulled (the fraction of one)
        StreamPlay play;
    };

    std::vector<AudioCall> _log;
    std::map<unsigned, Stream> _streams;  // closed ones stay, for getStreamPlay
    std::vector<int16_t> _pcm;            // one pull's frames
    Track _music;
    float _musicVolume = 1.f;
    std::map<unsigned, Track> _effects;
    std::map<std::string, double> _durations;  // per file, measured once
    mutable double _clockOffset = 0.0;
    mutable double _lastClock = 0.0;
};

}  // namespace engine
