#pragma once
// Real sound through SDL2_mixer: music streamed from WAV or MP3; effects decoded once per file
// by SDL_mixer and cached (every effect of a file shares the decoded sound), played by our mix
// stage (Mixer: fades, voice stealing, the limiter) over the music, in 256-frame buffers where
// the device takes them.
// Opening the device: the default SDL audio driver first; when that fails (no sound device),
// SDL's "dummy" driver in-process, so everything still runs, silently. Pitch is not supported
// by the mixer: effects always play at their recorded pitch. Streams are mixed in over the
// music, converted (SDL_AudioStream) when their rate or format is not the device's; the
// music and the streams pass the limiter with the effects.

#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class SdlAudioBackend : public AudioBackend {
public:
    SdlAudioBackend();
    ~SdlAudioBackend() override;

    /// The SDL audio driver in use ("dummy" after the fallback); "" when even that failed,
    /// in which case every call is silence.
    std::string getDriverName() const;
    /// Frames of the device's last mixing buffer (256 where the device takes it).
    int getBufferFrames() const;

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

    int getStreamRate() const override;
    void openStream(unsigned id, int rate, PcmSource source) override;
    void closeStream(unsigned id) override;
    void pauseStream(unsigned id, bool paused) override;
    double getStreamSeconds(unsigned id) const override;

    /// Number of decoded effect files held (for tests of the cache).
    size_t getCachedEffectCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
