#pragma once
// One running archive download: made by HttpBundleAccess::getBundle, carried by the HTTP
// request as its user data (and owned by the request's response handler, so it goes with the
// request). The network thread writes the body through it; the main thread only touches it
// after the transfer has finished, when the handler closes its file.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct DownloadRecord {
    /// The temporary archive file, open for binary writing. Never null while the request
    /// runs: getBundle reports a file that cannot be opened and sends no request.
    std::FILE* file = nullptr;
    /// Body bytes received so far.
    uint32_t received = 0;
    std::string id;
    /// Progress step, run on the network thread for every body chunk with its byte count.
    std::function<void(uint32_t)> onBytes;

    DownloadRecord() = default;
    DownloadRecord(const DownloadRecord&) = delete;
    DownloadRecord& operator=(const DownloadRecord&) = delete;
    /// Closes `file` when still open.
    ~DownloadRecord();
    /// Closes `file` (idempotent).
    void closeFile();
};
