#include "Classes/bundles/ArchiveDigest.h"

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

void ArchiveDigest::update(const void* data, size_t size) {
    if (!hasher.joinable()) hasher = std::thread(&ArchiveDigest::hashBlocks, this);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (filling.capacity() < kBlockBytes) filling.reserve(kBlockBytes);
        const size_t n = std::min(size, kBlockBytes - filling.size());
        filling.insert(filling.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (filling.size() == kBlockBytes) handOver();
    }
}

void ArchiveDigest::handOver() {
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
}

void ArchiveDigest::hashBlocks() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !queued.empty() || closing; });
        if (queued.empty()) return;
        std::vector<char> block = std::move(queued.front());
        queued.pop_front();
        lock.unlock();
        sha.update(block.data(), block.size());
        block.clear();
        lock.lock();
        spare.push_back(std::move(block));
        changed.notify_all();
    }
}

std::string ArchiveDigest::finish() {
    if (!digest.empty()) return digest;
    if (!filling.empty()) {
        if (!hasher.joinable()) hasher = std::thread(&ArchiveDigest::hashBlocks, this);
        handOver();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    if (hasher.joinable()) hasher.join();
    digest = sha.hexDigest();
    return digest;
}
