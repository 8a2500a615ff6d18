// VideoDecoder: FFmpeg's demuxer and decoder on one thread, pictures handed over as YUV 4:2:0.
#include "Classes/platform/desktop/video/VideoDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// How long a network open or read may wait before it counts as failed.
constexpr const char* kNetworkTimeoutMicroseconds = "8000000";
// Longer than the 8 s network timeout, so one read that hangs from the start of a wait fails with
// its own error first.
constexpr auto kStallLimit = std::chrono::seconds(10);
// Seconds a video's last picture may come before its stated length (the last picture's own
// duration, audio that runs a little longer).
constexpr double kShortfallLimit = 0.5;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The decoder thread's FFmpeg objects, freed in reverse order whichever way it leaves.
struct VideoDecoder::Session {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    AVCodecContext* sound = nullptr;
    SwrContext* resampler = nullptr;
    // The converted pictures' memory, reused picture after picture: a fresh block of several
    // megabytes for every picture costs a mapping and its page faults each time. Buffers still
    // held by the main thread keep the pool alive after the session ends.
    AVBufferPool* pictureMemory = nullptr;
    int pooledSize = 0;
    ~Session() {
        av_buffer_pool_uninit(&pictureMemory);
        swr_free(&resampler);
        avcodec_free_context(&sound);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    // The current picture as an even-sized frame of `pixels` for the size limit (see the
    // header), owned by the caller; null when it cannot be converted.
    AVFrame* toPicture(Pixels pixels, int maxWidth, int maxHeight) {
        AVFrame* in = frame;
        const int sw = in->width, sh = in->height;
        int w = sw & ~1, h = sh & ~1;
        const bool rgba = pixels == Pixels::Rgba;
        if (maxWidth > 0 && maxHeight > 0 && (rgba || w > maxWidth || h > maxHeight)) {
            const double scale =
                std::min(static_cast<double>(maxWidth) / sw, static_cast<double>(maxHeight) / sh);
            w = static_cast<int>(sw * scale) & ~1;
            h = static_cast<int>(sh * scale) & ~1;
        }
        if (w < 2 || h < 2) return nullptr;
        AVFrame* out = av_frame_alloc();
        if (out == nullptr) return nullptr;
        // The usual case: the decoder's own picture, taken over without a copy.
        if (!rgba && in->format == AV_PIX_FMT_YUV420P && w == sw && h == sh) {
            av_frame_move_ref(out, in);
            return out;
        }
        const AVPixelFormat format = rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
        out->format = format;
        out->width = w;
        out->height = h;
        scaler = sws_getCachedContext(scaler, sw, sh, static_cast<AVPixelFormat>(in->format), w, h,
                                      format, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // RGBA rows packed (no padding), as a texture takes them.
        if (scaler == nullptr || !pooledBuffer(out, rgba ? 1 : 32)) {
            av_frame_free(&out);
            return nullptr;
        }
        sws_scale(scaler, in->data, in->linesize, 0, sh, out->data, out->linesize);
        av_frame_unref(in);
        return out;
    }
    // Gives `out` (format and size set) its planes from the pool, rows aligned to `align`.
    bool pooledBuffer(AVFrame* out, int align) {
        const auto format = static_cast<AVPixelFormat>(out->format);
        const int size = av_image_get_buffer_size(format, out->width, out->height, align);
        if (size <= 0) return false;
        if (size != pooledSize) {  // a new size (the first picture, or a resized video)
            av_buffer_pool_uninit(&pictureMemory);
            pictureMemory = av_buffer_pool_init(static_cast<size_t>(size), nullptr);
            pooledSize = size;
        }
        out->buf[0] = pictureMemory != nullptr ? av_buffer_pool_get(pictureMemory) : nullptr;
        if (out->buf[0] == nullptr) return false;
        return av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, format, out->width,
                                    out->height, align) >= 0;
    }
};

VideoDecoder::VideoDecoder(std::string sourceIn, Pixels pixelsIn, int audioRateIn, int maxWidthIn,
                           int maxHeightIn, size_t capacityIn)
    : source(std::move(sourceIn)),
      pixels(pixelsIn),
      audioRate(audioRateIn),
      maxWidth(maxWidthIn),
      maxHeight(maxHeightIn),
      capacity(capacityIn < 1 ? 1 : capacityIn) {
    // The player reports what went wrong itself (a quality event), FFmpeg's own lines are noise.
    av_log_set_level(AV_LOG_FATAL);
    // Started last, because decode() uses the settings, the mutex and the queues at once.
    thread = std::thread([this] { decode(); });
}

VideoDecoder::~VideoDecoder() {
    stopping = true;
    changed.notify_all();
    // decode() uses this object's members until it returns, so they may not be destroyed before
    // the join.
    thread.join();
}

// Takes pictures until the front one is later than `seconds`. With 0.00, 0.04 and 0.08 queued and
// `seconds` 0.05, it returns 0.04, counts 0.00 as dropped and leaves 0.08. With `wait`, an emptied
// queue proves nothing about what comes next, so it waits and looks again, keeping the best
// picture so far.
std::optional<VideoDecoder::Picture> VideoDecoder::pictureAt(double seconds, bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    std::optional<Picture> due;
    for (;;) {
        while (!queue.empty() && queue.front().seconds <= seconds) {
            if (due) ++dropped;
            due = std::move(queue.front());
            queue.pop_front();
        }
        // Must come before the wait below: the decoder may be blocked on a full queue and would
        // otherwise not learn that there is room.
        if (due) changed.notify_all();
        // A picture still waiting is later than `seconds`: the decoder has got past it.
        if (!wait || stopped || !queue.empty()) break;
        if (!waitForDecoder(lock)) break;
    }
    return due;
}

std::optional<VideoDecoder::Picture> VideoDecoder::nextPicture(bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    // One wait is enough here, as a single picture of any time will do. After a stall the queue is
    // still empty and the answer is none, with the failure set.
    if (wait && queue.empty() && !stopped) waitForDecoder(lock);
    if (queue.empty()) return std::nullopt;
    Picture next = std::move(queue.front());
    queue.pop_front();
    changed.notify_all();
    return next;
}

bool VideoDecoder::waitForDecoder(std::unique_lock<std::mutex>& lock) {
    // Sound that arrives wakes this wait but neither ends nor extends it; only a picture or the
    // stop counts.
    if (changed.wait_for(lock, kStallLimit, [&] { return stopped || !queue.empty(); })) return true;
    if (failureReason.empty()) failureReason = "the decoder made no progress for 10 s";
    return false;
}

bool VideoDecoder::isOver() {
    std::lock_guard<std::mutex> lock(mutex);
    // A normal end also waits for the sound to be read out, so a caller that asked for sound must
    // keep reading it. A failure counts at once, whatever is still queued.
    return (stopped && queue.empty() && audio.empty()) || !failureReason.empty();
}

size_t VideoDecoder::readAudio(int16_t* out, size_t frames, bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    const size_t wanted = frames * kAudioChannels;
    // The wait also ends when the decoder is blocked on a full picture queue: the waiting thread
    // is the one that takes pictures, so more sound could not come. A stall here sets no failure
    // and just yields silence.
    if (wait && audioRate > 0)
        changed.wait_for(lock, kStallLimit, [&] {
            return audio.size() >= wanted || stopped || waitingForRoom ||
                   (soundKnown && !audioOpen);
        });
    // Whole stereo frames only, so left and right cannot swap. For 512 frames (1024 samples) with
    // 600 samples queued, 600 are copied, 424 are zeroed and the answer is 300.
    const size_t samples = std::min(wanted, audio.size() / kAudioChannels * kAudioChannels);
    std::copy(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(samples), out);
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(samples));
    std::fill(out + samples, out + wanted, int16_t{0});
    return samples / kAudioChannels;
}

std::string VideoDecoder::failure() {
    std::lock_guard<std::mutex> lock(mutex);
    return failureReason;
}

// Ends decode() on each of its ways out. An empty reason is a normal end or a requested stop; an
// earlier reason, such as a stall, is kept.
void VideoDecoder::finish(std::string reason) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failureReason.empty()) failureReason = std::move(reason);
    stopped = true;
    changed.notify_all();
}

// Answers the audio stream's index, or -1 for no sound. No packet carries index -1, so decode()
// then discards the audio packets. What was allocated before a failure stays in the session, which
// frees it.
int VideoDecoder::openSound(Session& s) {
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) return -1;  // a silent video
    s.sound = avcodec_alloc_context3(codec);
    if (s.sound == nullptr) return -1;
    avcodec_parameters_to_context(s.sound, s.format->streams[index]->codecpar);
    if (avcodec_open2(s.sound, codec, nullptr) < 0) return -1;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, audioRate,
                            &s.sound->ch_layout, s.sound->sample_fmt, s.sound->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(s.resampler) < 0)
        return -1;
    // Set only once decoder and resampler both work, and before decode() sets soundKnown:
    // readAudio takes "known but not open" for a silent video.
    audioOpen = true;
    return index;
}

void VideoDecoder::takeSound(Session& s) {
    std::vector<int16_t> converted;
    while (avcodec_receive_frame(s.sound, s.frame) >= 0) {
        // An upper bound that includes samples the resampler holds back; `made` is the true count,
        // in frames of two samples.
        const int most = swr_get_out_samples(s.resampler, s.frame->nb_samples);
        converted.resize(static_cast<size_t>(std::max(most, 0)) * kAudioChannels);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int made = swr_convert(s.resampler, planes, most, const_cast<const uint8_t**>(s.frame->extended_data),
                                     s.frame->nb_samples);
        av_frame_unref(s.frame);
        if (made <= 0) continue;
        // Locked only for the append, so the sound device is not held up while a frame is decoded
        // and resampled.
        std::lock_guard<std::mutex> lock(mutex);
        audio.insert(audio.end(), converted.begin(), converted.begin() + made * kAudioChannels);
        changed.notify_all();
    }
}

// The thread's whole life: open the source, pick the streams, then read packets and pass each to
// its decoder until the end, a failure or a stop.
void VideoDecoder::decode() {
    Session s;
    s.format = avformat_alloc_context();
    if (s.format == nullptr || s.packet == nullptr || s.frame == nullptr) return finish("out of memory");
    // Lets the destructor end an open or a read that waits on the network.
    s.format->interrupt_callback.callback = [](void* self) -> int {
        return static_cast<VideoDecoder*>(self)->stopping.load() ? 1 : 0;
    };
    s.format->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
    // Only plain files and web addresses: no other FFmpeg protocol reaches the disk or a device.
    av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    // On failure FFmpeg frees the context and nulls the pointer, so the session has nothing left
    // to close.
    int rc = avformat_open_input(&s.format, source.c_str(), nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, which is still ours to
    // free.
    av_dict_free(&options);
    if (rc < 0) return finish("cannot open: " + errorText(rc));
    if ((rc = avformat_find_stream_info(s.format, nullptr)) < 0) return finish("cannot read: " + errorText(rc));
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return finish("no video stream");
    const AVStream* video = s.format->streams[stream];
    s.codec = avcodec_alloc_context3(codec);
    if (s.codec == nullptr) return finish("out of memory");
    avcodec_parameters_to_context(s.codec, video->codecpar);
    s.codec->thread_count = 2;
    if ((rc = avcodec_open2(s.codec, codec, nullptr)) < 0) return finish("cannot decode: " + errorText(rc));
    const int soundStream = audioRate > 0 ? openSound(s) : -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set with or without sound, to release a readAudio that waits to learn which it is.
        soundKnown = true;
        changed.notify_all();
    }

    int pictures = 0;
    double lastSeconds = 0.0;
    // Queues every picture the decoder has ready. True means it wants another packet or is
    // drained; false means a stop or a failure. It shares `rc` with the code around it.
    auto takeFrames = [&]() -> bool {
        while ((rc = avcodec_receive_frame(s.codec, s.frame)) >= 0) {
            Picture picture;
            const int64_t pts = s.frame->best_effort_timestamp;
            // Timestamps count in the stream's own unit: 180000 at 1/90000 s is 2.0 s. A picture
            // without one gets 0.0 and so is due at once.
            picture.seconds = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(video->time_base);
            AVFrame* out = s.toPicture(pixels, maxWidth, maxHeight);
            if (out == nullptr) return false;
            // The planes point into this frame's buffers; copies of the Picture share it, and the
            // last one frees it.
            picture.frame = std::shared_ptr<void>(out, [](void* f) {
                AVFrame* frame = static_cast<AVFrame*>(f);
                av_frame_free(&frame);
            });
            picture.width = out->width;
            picture.height = out->height;
            picture.rgba = pixels == Pixels::Rgba;
            for (int i = 0; i < 3; ++i) {
                picture.planes[i] = out->data[i];
                picture.strides[i] = out->linesize[i];
            }
            std::unique_lock<std::mutex> lock(mutex);
            waitingForRoom = queue.size() >= capacity;
            if (waitingForRoom)
                changed.notify_all();  // a virtual device waiting for sound hears this
            // The picture in hand waits outside the queue, so with a capacity of 4 a fifth is
            // already decoded.
            changed.wait(lock, [&] { return stopping.load() || queue.size() < capacity; });
            waitingForRoom = false;
            if (stopping) return false;
            lastSeconds = picture.seconds;
            queue.push_back(std::move(picture));
            ++pictures;
            changed.notify_all();
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    };

    while (!stopping) {
        rc = av_read_frame(s.format, s.packet);
        if (rc == AVERROR_EOF) break;
        // A stop makes the interrupted read return an error, which must not be reported as a
        // failure.
        if (rc < 0) return finish(stopping ? "" : "broken off: " + errorText(rc));
        if (s.packet->stream_index == soundStream) {
            // A damaged piece of sound is skipped: the pictures go on.
            if (avcodec_send_packet(s.sound, s.packet) >= 0) takeSound(s);
            av_packet_unref(s.packet);
        } else if (s.packet->stream_index == stream) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            // Invalid data costs only this packet; decoding goes on with the next one.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) return finish("cannot decode: " + errorText(sent));
            if (!takeFrames()) return finish(stopping ? "" : "cannot decode: " + errorText(rc));
        } else {
            av_packet_unref(s.packet);
        }
    }
    // A null packet starts draining: the decoder gives out what it holds, then reports the end.
    avcodec_send_packet(s.codec, nullptr);  // the pictures still held by the decoder
    if (!stopping && !takeFrames()) return finish(stopping ? "" : "cannot decode: " + errorText(rc));
    if (stopping) return finish("");
    if (pictures == 0) return finish("no picture could be decoded");
    // A broken connection can look like a plain end of file to the read loop; the I/O context
    // keeps the real error.
    if (s.format->pb != nullptr && s.format->pb->error < 0) return finish("broken off: " + errorText(s.format->pb->error));
    // A file cut short (or a stream that stopped) reaches its end long before its length.
    const double length = s.format->duration == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(s.format->duration) / AV_TIME_BASE;
    // For a stated 10.0 s, a last picture at 9.6 passes (10.1) and one at 8.0 fails (8.5). An
    // unknown length is 0 and skips the test.
    if (length > 0.0 && lastSeconds + kShortfallLimit < length) {
        char text[96];
        std::snprintf(text, sizeof text, "ended at %.1f s of %.1f s", lastSeconds, length);
        return finish(text);
    }
    finish("");
}
