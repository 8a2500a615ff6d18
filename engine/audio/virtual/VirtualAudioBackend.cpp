/*
 * Keeps account of sound without producing any: each command is logged with a virtual time, and
 * whether something is playing is worked out on request from its start time, length and the clock.
 * Music and effects share the Track record, read through played and sounding; lengths come from
 * parsing the WAV or MP3 bytes and are cached per file. Streams work differently and move only
 * when advanceStreams pulls frames from their sources. Nothing here takes a lock, so calls have to
 * come from one thread.
 */
#include "engine/audio/virtual/VirtualAudioBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

namespace engine {

namespace {

constexpr const char* kTag = "VirtualAudio";
constexpr int kStreamRate = 48000;
constexpr size_t kStreamPiece = 4096;  // frames pulled from a source at a time

// The top byte is cast first because it would otherwise be shifted as a signed int, into the sign
// bit. Bytes 44 AC 00 00 (hex) give 44100.
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// RIFF/WAVE: the "data" chunk's length over the byte rate of "fmt " (for compressed formats
// the sample count of "fact" over the sample rate, when present).
std::optional<double> wavDuration(const std::vector<uint8_t>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t byteRate = 0, sampleRate = 0, factSamples = 0;
    uint16_t format = 0;
    bool haveFmt = false, haveFact = false;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        const uint8_t* id = b.data() + p;
        const size_t available = b.size() - (p + 8);
        // A chunk that claims more than the file holds is cut to what is there: a claim of 1000
        // bytes with 400 left counts as 400. This also keeps the reads of the body inside the
        // buffer.
        const size_t size = std::min<size_t>(le32(b.data() + p + 4), available);
        const uint8_t* body = b.data() + p + 8;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            format = le16(body);
            sampleRate = le32(body + 4);
            byteRate = le32(body + 8);
            haveFmt = true;
        } else if (std::memcmp(id, "fact", 4) == 0 && size >= 4) {
            factSamples = le32(body);
            haveFact = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The length needs the byte rate, so "fmt " has to come before "data".
            if (!haveFmt) return std::nullopt;
            if (format != 1 && haveFact && sampleRate > 0)
                return static_cast<double>(factSamples) / sampleRate;
            if (byteRate == 0) return std::nullopt;
            // With 88200 data bytes at 176400 bytes per second this gives 0.5 s.
            return static_cast<double>(size) / byteRate;
        }
        p += 8 + size + (size & 1);  // chunks are padded to an even length
    }
    return std::nullopt;
}

// One MPEG audio frame header: its length in bytes and its samples, or false.
struct MpegFrame {
    size_t length = 0;
    unsigned samples = 0;
    unsigned sampleRate = 0;
};

// Reads the first three bytes of h; the caller makes sure they exist. The fields of frame are
// meaningful only when the answer is true.
bool parseMpegHeader(const uint8_t* h, MpegFrame& frame) {
    static const unsigned kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 L1
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // L2
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},     // L3
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 L1
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // L2
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};        // L3
    static const unsigned kRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const unsigned versionBits = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const unsigned layerBits = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const unsigned bitrateIndex = h[2] >> 4;
    const unsigned rateIndex = (h[2] >> 2) & 3;
    // These values have no usable table entry. Bitrate index 15 and layer bits 0 would read
    // outside kBitrates, and bitrate index 0 gives no rate to compute a length from.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return false;
    const bool mpeg1 = versionBits == 3;
    const unsigned layer = 4 - layerBits;  // 1, 2 or 3
    const unsigned padding = (h[2] >> 1) & 1;
    const unsigned bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    frame.sampleRate = kRates[versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
    if (layer == 1) {
        frame.samples = 384;
        frame.length = (12 * bitrate / frame.sampleRate + padding) * 4;
    } else if (layer == 2 || mpeg1) {
        frame.samples = 1152;
        // 1152 samples are 144 bytes per bit of rate: at 128000 bit/s and 44100 Hz the division
        // gives 417, or 418 with the padding byte.
        frame.length = 144 * bitrate / frame.sampleRate + padding;
    } else {
        frame.samples = 576;
        frame.length = 72 * bitrate / frame.sampleRate + padding;
    }
    return frame.length > 4;
}

// Whether the four letters of `tag` stand somewhere in [begin, end).
bool contains(std::vector<uint8_t>::const_iterator begin, std::vector<uint8_t>::const_iterator end,
              std::string_view tag) {
    return std::search(begin, end, tag.begin(), tag.end()) != end;
}

// Sums the samples of every frame after an ID3v2 tag; a leading Xing/Info/VBRI frame carries
// no sound and is not counted.
std::optional<double> mp3Duration(const std::vector<uint8_t>& b) {
    size_t p = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
        // Each size byte carries seven bits, so 0, 0, 2, 1 means 2 * 128 + 1 = 257 and the frames
        // start at 267. Flag 0x10 marks a footer of ten more bytes.
        const size_t tagSize =
            (b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F);
        p = 10 + tagSize + ((b[5] & 0x10) ? 10 : 0);
    }
    double seconds = 0.0;
    bool first = true, any = false;
    MpegFrame frame;
    while (p + 4 <= b.size()) {
        // A frame must fit whole in the file, so a last frame that is cut off adds nothing. It
        // also keeps the tag search below within the buffer.
        if (!parseMpegHeader(b.data() + p, frame) || p + frame.length > b.size()) {
            ++p;  // not a frame: look for the next sync word
            continue;
        }
        // The tag stands near the start of the frame, after the side information, so a short
        // search is enough and audio data further on is not mistaken for it.
        const size_t scan = std::min<size_t>(frame.length, 64);
        const auto begin = b.begin() + static_cast<std::ptrdiff_t>(p);
        const bool infoFrame = first && (contains(begin, begin + scan, "Xing") ||
                                         contains(begin, begin + scan, "Info") ||
                                         contains(begin, begin + scan, "VBRI"));
        if (!infoFrame) seconds += static_cast<double>(frame.samples) / frame.sampleRate;
        first = false;
        // Set for an info frame too: a file holding nothing else lasts 0 s rather than being
        // reported as unreadable.
        any = true;
        p += frame.length;
    }
    if (!any) return std::nullopt;
    return seconds;
}

}  // namespace

VirtualAudioBackend::VirtualAudioBackend() = default;
VirtualAudioBackend::~VirtualAudioBackend() = default;

std::optional<double> VirtualAudioBackend::fileDuration(const std::string& file) {
    auto& files = FileUtils::getInstance();
    if (!files.isFileExist(file)) return std::nullopt;
    const std::vector<uint8_t> bytes = files.getDataFromFile(file);
    // WAV goes first because its signature is exact, while the MP3 scan skips over bytes until
    // something looks like a frame.
    if (auto wav = wavDuration(bytes)) return wav;
    return mp3Duration(bytes);
}

// Const for callers, yet each reading updates the mutable clock state. If the last reading was 5
// and the clock now says 0, the offset grows by 5 and the answer is still 5, so time does not run
// backwards.
double VirtualAudioBackend::now() const {
    const double clock = SceneManager::getInstance().getTotalTime();
    if (clock < _lastClock) _clockOffset += _lastClock;  // the clock was reset
    _lastClock = clock;
    return _clockOffset + clock;
}

void VirtualAudioBackend::record(AudioCall call) {
    call.time = now();
    _log.push_back(std::move(call));
}

// A failure is cached as 0.0 like any other length, which is why the warning appears once per file
// and the file is not read again.
double VirtualAudioBackend::durationOf(const std::string& file) {
    auto known = _durations.find(file);
    if (known != _durations.end()) return known->second;
    const std::optional<double> d = fileDuration(file);
    if (!d) ENGINE_LOGW(kTag, "cannot play %s: missing or not a WAV/MP3 file", file.c_str());
    return _durations[file] = d.value_or(0.0);
}

// Played at 10 and paused at 13, a track holds 3 s; resumed at 20, it answers 3 + 2 = 5 at time
// 22.
double VirtualAudioBackend::played(const Track& track) const {
    return track.paused ? track.playedBefore : track.playedBefore + (now() - track.startedAt);
}

bool VirtualAudioBackend::sounding(const Track& track) const {
    return !track.file.empty() && !track.paused && track.duration > 0.0 &&
           (track.loop || played(track) < track.duration);
}

// --- Music ----------------------------------------------------------------------------------

void VirtualAudioBackend::playBackgroundMusic(const std::string& file, bool loop) {
    record({.kind = AudioCall::Kind::PlayMusic, .file = file, .loop = loop});
    // A fresh Track also clears the pause and the seconds played of the music before it.
    _music = Track{file, durationOf(file), loop, now()};
}

void VirtualAudioBackend::stopBackgroundMusic(bool releaseData) {
    record({.kind = AudioCall::Kind::StopMusic, .releaseData = releaseData});
    _music = Track{};
}

void VirtualAudioBackend::pauseBackgroundMusic() {
    record({.kind = AudioCall::Kind::PauseMusic});
    // A second pause, or one after the track has ended, changes nothing but the log.
    if (!sounding(_music)) return;
    // Has to come before the flag is set: once paused, played answers the old playedBefore and the
    // time since the last resume would be lost.
    _music.playedBefore = played(_music);
    _music.paused = true;
}

void VirtualAudioBackend::resumeBackgroundMusic() {
    record({.kind = AudioCall::Kind::ResumeMusic});
    // Restarting startedAt on a running track would throw away the seconds since its last start.
    if (!_music.paused) return;
    _music.paused = false;
    _music.startedAt = now();
}

bool VirtualAudioBackend::isBackgroundMusicPlaying() const {
    return sounding(_music);
}

void VirtualAudioBackend::setBackgroundMusicVolume(float volume) {
    record({.kind = AudioCall::Kind::SetMusicVolume, .volume = volume});
    _musicVolume = volume;
}

float VirtualAudioBackend::getBackgroundMusicVolume() const {
    return _musicVolume;
}

double VirtualAudioBackend::getBackgroundMusicPosition() const {
    if (_music.file.empty() || _music.duration <= 0.0) return 0.0;
    const double t = played(_music);
    // After 7.5 s a looping track of 3 s stands at 1.5, while one that does not loop stays at 3.
    return _music.loop ? std::fmod(t, _music.duration) : std::min(t, _music.duration);
}

// --- Effects --------------------------------------------------------------------------------

void VirtualAudioBackend::playEffect(unsigned id, const std::string& file, bool loop, float pitch,
                                     float pan, float gain) {
    record({.kind = AudioCall::Kind::PlayEffect,
            .file = file,
            .loop = loop,
            .pitch = pitch,
            .pan = pan,
            .gain = gain,
            .id = id});
    // Finished effects are dropped here, since nothing else removes them when their time runs out;
    // without this the map would grow with every new id.
    std::erase_if(_effects, [this](const auto& e) { return !sounding(e.second); });
    _effects[id] = Track{file, durationOf(file), loop, now()};
}

void VirtualAudioBackend::stopEffect(unsigned id) {
    record({.kind = AudioCall::Kind::StopEffect, .id = id});
    _effects.erase(id);
}

void VirtualAudioBackend::stopAllEffects() {
    record({.kind = AudioCall::Kind::StopAllEffects});
    _effects.clear();
}

void VirtualAudioBackend::preloadEffect(const std::string& file) {
    record({.kind = AudioCall::Kind::PreloadEffect, .file = file});
    // Called to fill the cache, so a later playEffect need not read the file.
    durationOf(file);
}

void VirtualAudioBackend::unloadEffect(const std::string& file) {
    record({.kind = AudioCall::Kind::UnloadEffect, .file = file});
    // Effects still sounding from this file end at once; its measured length stays cached.
    std::erase_if(_effects, [&file](const auto& e) { return e.second.file == file; });
}

bool VirtualAudioBackend::isEffectPlaying(unsigned id) const {
    auto it = _effects.find(id);
    return it != _effects.end() && sounding(it->second);
}

std::vector<unsigned> VirtualAudioBackend::getPlayingEffects() const {
    std::vector<unsigned> ids;
    for (const auto& [id, track] : _effects)
        if (sounding(track)) ids.push_back(id);
    return ids;
}

}  // namespace engine

namespace engine {

// --- Streams --------------------------------------------------------------------------------

int VirtualAudioBackend::getStreamRate() const {
    return kStreamRate;
}

void VirtualAudioBackend::openStream(unsigned id, int rate, PcmSource source) {
    record({.kind = AudioCall::Kind::OpenStream, .id = id, .rate = rate});
    // Such a request is logged but opens nothing.
    if (rate <= 0) return;
    Stream& stream = _streams[id];
    stream.rate = rate;
    stream.source = std::move(source);
}

void VirtualAudioBackend::closeStream(unsigned id) {
    record({.kind = AudioCall::Kind::CloseStream, .id = id});
    auto it = _streams.find(id);
    // Only the source is dropped; the entry stays so that its counts can still be read.
    if (it != _streams.end()) it->second.source = nullptr;
}

void VirtualAudioBackend::pauseStream(unsigned id, bool paused) {
    record(
        {.kind = paused ? AudioCall::Kind::PauseStream : AudioCall::Kind::ResumeStream, .id = id});
    auto it = _streams.find(id);
    if (it != _streams.end()) it->second.paused = paused;
}

double VirtualAudioBackend::getStreamSeconds(unsigned id) const {
    auto it = _streams.find(id);
    if (it == _streams.end() || it->second.rate <= 0) return 0.0;
    // Silence filled in for a short answer does not count: 96000 sound frames at 48000 Hz are 2 s,
    // however many frames were pulled.
    return static_cast<double>(it->second.play.soundFrames) / it->second.rate;
}

VirtualAudioBackend::StreamPlay VirtualAudioBackend::getStreamPlay(unsigned id) const {
    auto it = _streams.find(id);
    return it == _streams.end() ? StreamPlay{} : it->second.play;
}

void VirtualAudioBackend::advanceStreams(double seconds) {
    if (seconds <= 0.0) return;
    for (auto& [id, stream] : _streams) {
        if (!stream.source || stream.paused) continue;
        // Whole frames are pulled and the fraction is carried over: 0.125 s at 44100 Hz is 5512.5
        // frames, so one call pulls 5512 (4096, then 1416) and the next 5513.
        stream.owed += seconds * stream.rate;
        auto due = static_cast<int64_t>(stream.owed);
        stream.owed -= static_cast<double>(due);
        while (due > 0 && stream.source) {
            const size_t frames = static_cast<size_t>(std::min<int64_t>(due, kStreamPiece));
            // Two samples per frame, zeroed so that nothing from the previous pull remains.
            _pcm.assign(frames * 2, 0);
            // The answer is capped at the request, which keeps the peak loop inside the buffer.
            const size_t sound = std::min(stream.source(_pcm.data(), frames), frames);
            // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
            for (size_t i = 0; i < sound * 2; ++i)
                stream.play.peak = std::max(stream.play.peak, std::abs(int{_pcm[i]}));
            // The full request counts as played even when the source answered less, so a source
            // that has run dry cannot stall the loop.
            stream.play.frames += static_cast<int64_t>(frames);
            stream.play.soundFrames += static_cast<int64_t>(sound);
            due -= static_cast<int64_t>(frames);
        }
    }
}

}  // namespace engine
