#pragma once
// What a sound backend implements; AudioEngine forwards to the selected one. File names are
// resolved through FileUtils (relative names under the asset roots). A file that is missing or
// cannot be decoded is reported once (a warning line) and plays as silence.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

/// The sound of a stream: fills `frames` frames of interleaved stereo signed 16-bit samples
/// into `out` and answers how many of them, from the start, were sound (it fills the rest
/// with silence). See AudioEngine::openStream for the thread it runs on.
using PcmSource = std::function<size_t(int16_t* out, size_t frames)>;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    /// 0..1 (already clamped by AudioEngine).
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() const = 0;

    /// `id` is chosen by AudioEngine (never 0, never reused).
    virtual void playEffect(unsigned id, const std::string& file, bool loop, float pitch, float pan,
                            float gain) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void unloadEffect(const std::string& file) = 0;

    /// Hz at which a stream's source is best made: the device's own rate.
    virtual int getStreamRate() const = 0;
    /// `id` is chosen by AudioEngine (never 0, never reused); `rate` in Hz.
    virtual void openStream(unsigned id, int rate, PcmSource source) = 0;
    /// When it returns, the source is not called any more (also for an unknown id).
    virtual void closeStream(unsigned id) = 0;
    virtual void pauseStream(unsigned id, bool paused) = 0;
    /// Seconds of the source's sound heard so far (see AudioEngine::getStreamSeconds).
    virtual double getStreamSeconds(unsigned id) const = 0;
};

}  // namespace engine
