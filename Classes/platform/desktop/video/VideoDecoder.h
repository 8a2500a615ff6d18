#pragma once
// Decodes one video (a file or an http(s) address) on its own thread into pictures, a few
// frames ahead of the one on screen:
// - Yuv: YUV 4:2:0 for a renderer that turns it into colour as it draws (a GPU). The usual
//   video (4:2:0, even size, within the size limit) is handed over as the decoder made it,
//   without a copy; anything else is converted (and scaled down) on the decoder thread.
// - Rgba: RGBA scaled (up or down) to fit the size limit exactly, for a renderer that draws
//   on the CPU: the picture is then drawn pixel for pixel, the cheapest draw there is.
//
// Threads: the constructor starts the decoder thread; the destructor stops it (an open or a
// read that waits on the network is interrupted) and joins it, so no decoder thread outlives
// its decoder. Every public function is for the one thread that owns the decoder (the main
// thread); the queue between the two threads holds at most `capacity` pictures.
//
// Time: a picture's `seconds` is its presentation time from the video's start.
//
// Sound (when asked for): the video's first audio stream, resampled to `audioRate` Hz,
// interleaved stereo signed 16-bit, read through readAudio by the sound device (on its own
// thread, or on the main thread for a virtual one). Without an audio stream the video plays
// silently.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class VideoDecoder {
public:
    enum class Pixels { Yuv, Rgba };

    struct Picture {
        double seconds = 0.0;
        int width = 0;  // pixels, even
        int height = 0;
        bool rgba = false;
        /// Yuv: Y (width × height), U and V (half the width and height); Rgba: planes[0]
        /// only, width × 4 bytes a row. Top row first, each row `strides[i]` bytes after the
        /// previous one; valid while the picture is held.
        const uint8_t* planes[3] = {};
        int strides[3] = {};
        std::shared_ptr<void> frame;  // the decoder's frame that holds the planes
    };

    static constexpr int kAudioChannels = 2;

    /// Sound at `audioRate` Hz (0: none). The size limit is `maxWidth` × `maxHeight` pixels
    /// (0: none): Yuv pictures larger than it are scaled down to fit, aspect kept, so a huge
    /// video does not upload far more pixels than are shown; Rgba ones are scaled to fit it.
    explicit VideoDecoder(std::string source, Pixels pixels = Pixels::Yuv, int audioRate = 0,
                          int maxWidth = 0, int maxHeight = 0, size_t capacity = 4);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// The newest picture due at `seconds` that was not taken yet, or none; the due pictures
    /// before it are dropped (counted). With `wait`, first waits until the decoder has got
    /// past `seconds` or has stopped (a virtual clock, which must not run ahead of the
    /// decoder); a decoder that makes no progress for 10 s fails.
    std::optional<Picture> pictureAt(double seconds, bool wait);
    /// The first picture not taken yet, whatever its time (the video's first, which sets the
    /// clock going), or none; `wait` as for pictureAt.
    std::optional<Picture> nextPicture(bool wait);
    /// The decoder has stopped (end of the video or a failure) and every picture was taken.
    bool isOver();
    /// Why the video could not be played to its end; "" while it can.
    std::string failure();
    /// Pictures decoded but never shown, so far.
    int droppedPictures() const { return dropped; }

    /// Fills `frames` stereo frames of `out` (silence where the decoder has nothing yet);
    /// answers the frames that were sound. Any thread (the sound device's). With `wait` (a
    /// virtual device, on the main thread) it first waits until the decoder has that much
    /// sound, has stopped, or cannot go on before a picture is taken, so that a virtual
    /// clock hears the same sound on every run.
    size_t readAudio(int16_t* out, size_t frames, bool wait);
    /// True once the video's audio stream was opened (with a rate only). Any thread.
    bool hasAudio() const { return audioOpen; }

private:
    struct Session;  // the decoder thread's FFmpeg objects
    void decode();
    int openSound(Session& s);
    void takeSound(Session& s);
    void finish(std::string reason);
    /// Waits (under `lock`) for a picture or the decoder's stop; false, with the failure set,
    /// when the decoder makes no progress for 10 s.
    bool waitForDecoder(std::unique_lock<std::mutex>& lock);

    const std::string source;
    const Pixels pixels;
    const int audioRate;
    const int maxWidth;
    const int maxHeight;
    const size_t capacity;
    std::atomic<bool> audioOpen{false};
    std::mutex mutex;
    std::condition_variable changed;  // every direction: a picture or sound added, taken, stop
    std::deque<Picture> queue;        // under mutex
    std::deque<int16_t> audio;        // under mutex: interleaved samples not yet read
    bool soundKnown = false;          // under mutex: the audio stream was opened, or cannot be
    bool waitingForRoom = false;      // under mutex: the decoder waits for a picture to be taken
    std::atomic<bool> stopping{false};  // also read by FFmpeg's interrupt callback
    bool stopped = false;             // under mutex: the decoder thread is done
    std::string failureReason;        // under mutex
    int dropped = 0;                  // owner thread
    std::thread thread;
};
