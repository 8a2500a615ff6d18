#pragma once
// One running archive download: made by HttpBundleAccess::getBundle (or resumeBundle), carried
// by the HTTP request as its user data (and owned by the request's response handler, so it goes
// with the request). The network thread judges the answer's headers and writes the body through
// it; the main thread only touches it after the transfer has finished, when the handler closes
// its file.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/bundles/ArchiveDigest.h"
#include "Classes/bundles/ExpectedArchive.h"

namespace engine {
class HttpHeaders;
}

struct DownloadRecord {
    /// What the answer's status and headers made of the body (decided before its first byte).
    enum class Body {
        /// No answer was judged: none came (no connection, a time limit), or it broke off
        /// before its first body byte.
        Pending,
        /// 200: the whole archive, written from the start of the file.
        Whole,
        /// 206 for exactly the rest asked for: appended after the `resumeFrom` bytes kept.
        Rest,
        /// An error status: its body (an error page) is read and thrown away, never written.
        Dropped,
        /// A 206 that is not the rest asked for (or not asked for at all), or a file that could
        /// not be started again: the transfer was ended before any body byte.
        Refused,
    };

    /// The temporary archive file, open for binary writing through a kWriteBufferBytes
    /// buffer (a signed download's bytes go past it, through `digest`). Never null while the
    /// request runs: getBundle reports a file that cannot be opened and sends no request.
    std::FILE* file = nullptr;
    /// Bytes of the archive for the file so far: the kept ones of a resumed download and the
    /// body bytes received (all in the file once it is closed).
    uint32_t received = 0;
    std::string id;
    /// The request path relative to the site (file + "?s=" + serial).
    std::string path;
    /// Progress step, run on the network thread for every body chunk with its byte count.
    std::function<void(uint32_t)> onBytes;

    /// Bytes kept from an earlier attempt (0 for a download from the start): the request
    /// asked for the rest, validated by `validator` (If-Range).
    uint32_t resumeFrom = 0;
    /// The archive version the file holds: the answer's strong ETag, else its Last-Modified
    /// (the one sent for a resumed download until an answer names its own); "" when unknown.
    std::string validator;
    Body body = Body::Pending;
    /// Why the answer was refused (Body::Refused), for the error report.
    std::string refusal;
    /// A write or the close of `file` fell short: what it holds cannot be continued.
    bool writeFailed = false;
    /// Most bytes the file may hold (0: no bound): an answer that announces more, or a body
    /// that brings more, is refused (Body::Refused), so no server fills the disk.
    uint64_t maxBytes = 0;

    /// What the manifest names of the archive, checked once it is complete.
    ExpectedArchive expected;
    /// The SHA-256 of every archive byte in the file, the kept ones of a resumed download
    /// included, computed as they arrive (only while `expected.sha256` is named); its thread
    /// also writes those bytes to the file. Finished on the network thread when the last byte
    /// the manifest names has arrived, else when the file is closed.
    ArchiveDigest digest;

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

    /// Opens `path` for binary writing with the large buffer: a new file in place of any there
    /// ("wb" after removing it), or kept and appended to ("a+b", readable for the hash of the
    /// kept part) when `append`. False when it cannot.
    bool openFile(const std::string& path, bool append = false);
    /// Whether `path` still names the file openFile opened: a later request for the same
    /// bundle puts a file of its own there, and this one's result no longer concerns it.
    bool isFileAt(const std::string& path) const;
    /// Closes `file` (idempotent), once every byte received is in it; a close that fails (the
    /// buffer could not be written) marks `writeFailed`.
    void closeFile();

    /// Network thread, once, before the first body byte: judges the answer (sets `body`,
    /// `received`, `validator`, `refusal`) and answers whether its body may come. A 200 to a
    /// resumed download empties the file first.
    bool startAnswer(long status, const engine::HttpHeaders& headers);
    /// Network thread: one body chunk. Under a 200 or 206 judged right (Body::Whole or
    /// Body::Rest) it is written, counted in `received` through onBytes; any other chunk is
    /// thrown away. False when the transfer must end: a short write (marks `writeFailed`) or a
    /// file past maxBytes (Body::Refused, nothing more written).
    bool writeChunk(const void* bytes, size_t n);
    /// The download did not deliver a whole archive to the file even though the transfer
    /// succeeded: a write fell short, or the answer was refused.
    bool failedLocally() const { return writeFailed || !refusal.empty(); }

    /// Main thread, after a complete transfer: "" when the archive is what `expected` names,
    /// else why not (for the report).
    std::string archiveMismatch();

    /// Network thread: queues one progress value. Answers the values to hand to the main
    /// thread now (the first one at once, then at most one batch per kHandOverInterval),
    /// else nothing. Every value comes back exactly once, in order, from here or from
    /// takePendingProgress.
    std::vector<float> addProgress(float progress);
    /// Main thread, once the transfer is over: the values still queued.
    std::vector<float> takePendingProgress();

    /// The validator of an answer: its ETag when strong, else its Last-Modified, else "".
    /// Values that could not be sent back in an If-Range field are not taken.
    static std::string validatorOf(const engine::HttpHeaders& headers);

private:
    std::unique_ptr<char[]> writeBuffer;  // outlives `file`, which writes through it
    uint64_t device = 0, inode = 0;       // of the file openFile opened
    std::vector<float> pendingProgress;
    std::chrono::steady_clock::time_point lastHandOver{};
};
