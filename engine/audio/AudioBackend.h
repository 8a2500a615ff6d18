#pragma once
// What a sound backend implements; AudioEngine forwards to the selected one. File names are
// resolved through FileUtils (relative names under the asset roots). A file that is missing or
// cannot be decoded is reported once (a warning line) and plays as silence.

#include <string>

namespace engine {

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
};

}  // namespace engine
