/*
 * Collects arriving bytes into fixed-size blocks and passes them through a bounded queue to one
 * hashing thread, which returns the emptied buffers for reuse. The mutex covers the queue, the
 * spares and the closing flag, while hashing and file writes run outside it. The calls go start
 * (optional), update any number of times, then finish, which drains the queue and joins the
 * thread.
 */
#include "Classes/bundles/ArchiveDigest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

ArchiveDigest::~ArchiveDigest() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued.clear();  // a transfer that broke off: what waits is not hashed any more
        closing = true;
    }
    changed.notify_all();
    if (hasher.joinable()) hasher.join();
}

bool ArchiveDigest::start(int fd, uint64_t kept) {
    filling.resize(kBlockBytes);
    for (uint64_t at = 0; at < kept;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(filling.size(), kept - at));
        // pread leaves the descriptor's own offset alone, so later appends land where the caller
        // positioned it, or at the end under O_APPEND.
        const ssize_t got = ::pread(fd, filling.data(), want, static_cast<off_t>(at));
        // Zero means the file is shorter than `kept`, which fails like a read error.
        if (got <= 0) return false;
        sha.update(filling.data(), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    filling.clear();
    file = fd;
    // Started before the first byte: it is ready when the first block is.
    if (!hasher.joinable()) hasher = std::thread(&ArchiveDigest::hashBlocks, this);
    return true;
}

bool ArchiveDigest::update(const void* data, size_t size) {
    if (!digest.empty()) return true;  // past the end the digest was taken at
    if (!hasher.joinable()) hasher = std::thread(&ArchiveDigest::hashBlocks, this);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (filling.capacity() < kBlockBytes) filling.reserve(kBlockBytes);
        // With an empty block, a chunk of 300,000 bytes fills it with 262,144 and hands it over;
        // the other 37,856 start the next block.
        const size_t n = std::min(size, kBlockBytes - filling.size());
        filling.insert(filling.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (filling.size() == kBlockBytes && !handOver()) return false;
    }
    return true;
}

bool ArchiveDigest::handOver() {
    // Written first, by the thread that filled the block: past the hand-over it is the
    // hashing thread's alone.
    if (file >= 0 && !writeFailed && !append(filling)) writeFailed = true;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queued.size() < kWaitingBlocks; });
    queued.push_back(std::move(filling));
    filling = {};
    if (!spare.empty()) {
        filling = std::move(spare.back());
        spare.pop_back();
    }
    lock.unlock();
    changed.notify_all();
    // After a failed write the block is still queued, so the digest goes on covering every byte
    // while the file does not.
    return !writeFailed;
}

void ArchiveDigest::hashBlocks() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !queued.empty() || closing; });
        // Closing counts only once the queue is empty, so blocks queued before finish() are still
        // hashed.
        if (queued.empty()) return;
        std::vector<char> block = std::move(queued.front());
        queued.pop_front();
        lock.unlock();
        sha.update(block.data(), block.size());
        // clear() keeps the capacity, so a reused block needs no new allocation.
        block.clear();
        lock.lock();
        spare.push_back(std::move(block));
        changed.notify_all();
    }
}

bool ArchiveDigest::append(const std::vector<char>& block) const {
    for (size_t at = 0; at < block.size();) {
        const ssize_t n = ::write(file, block.data() + at, block.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string ArchiveDigest::finish() {
    if (!digest.empty()) return digest;
    if (!filling.empty()) {
        if (!hasher.joinable()) hasher = std::thread(&ArchiveDigest::hashBlocks, this);
        // The answer can be ignored here because wroteAll() reports a failed write.
        handOver();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    // Only after the join may this thread touch `sha`.
    if (hasher.joinable()) hasher.join();
    digest = sha.hexDigest();
    return digest;
}
