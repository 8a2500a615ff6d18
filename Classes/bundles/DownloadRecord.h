#pragma once
// One running archive download: made by HttpBundleAccess::getBundle, carried by the HTTP
// request as its user data (and owned by the request's response handler, so it goes with the
// request). The network thread writes the body through it; the main thread only touches it
// after the transfer has finished, when the handler closes its file.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DownloadRecord {
    /// The temporary archive file, open for binary writing through a kWriteBufferBytes
    /// buffer. Never null while the request runs: getBundle reports a file that cannot be
    /// opened and sends no request.
    std::FILE* file = nullptr;
    /// Body bytes received so far.
    uint32_t received = 0;
    std::string id;
    /// Progress step, run on the network thread for every body chunk with its byte count.
    std::function<void(uint32_t)> onBytes;

    /// Size of the file's write buffer (bytes): a chunk costs a copy, not a system call.
    static constexpr size_t kWriteBufferBytes = 1u << 20;
    /// Shortest time between two batches of progress handed to the main thread: about a
    /// frame, so a fast transfer posts one main-thread function a frame, not one per chunk.
    static constexpr std::chrono::milliseconds kHandOverInterval{10};

    DownloadRecord() = default;
    DownloadRecord(const DownloadRecord&) = delete;
    DownloadRecord& operator=(const DownloadRecord&) = delete;
    /// Closes `file` when still open.
    ~DownloadRecord();

    /// Opens `path` for binary writing ("wb") with the large buffer; false when it cannot.
    bool openFile(const std::string& path);
    /// Closes `file` (idempotent).
    void closeFile();

    /// Network thread: queues one progress value. Answers the values to hand to the main
    /// thread now (the first one at once, then at most one batch per kHandOverInterval),
    /// else nothing. Every value comes back exactly once, in order, from here or from
    /// takePendingProgress.
    std::vector<float> addProgress(float progress);
    /// Main thread, once the transfer is over: the values still queued.
    std::vector<float> takePendingProgress();

private:
    std::unique_ptr<char[]> writeBuffer;  // outlives `file`, which writes through it
    std::vector<float> pendingProgress;
    std::chrono::steady_clock::time_point lastHandOver{};
};
