#pragma once
// The SHA-256 of an archive as its bytes arrive, hashed on a thread of its own: the network
// thread only copies each chunk into a block and goes back to receiving, so hashing overlaps
// the transfer instead of adding to it. A few blocks may wait; past them update() waits for the
// hashing to catch up.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bundles/ContentSignature.h"

class ArchiveDigest {
public:
    ArchiveDigest() = default;
    /// Stops and joins the hashing thread (blocks still waiting are dropped unhashed).
    ~ArchiveDigest();
    ArchiveDigest(const ArchiveDigest&) = delete;
    ArchiveDigest& operator=(const ArchiveDigest&) = delete;

    /// The next bytes (one thread at a time; the first call starts the hashing thread).
    void update(const void* data, size_t size);
    /// Waits until every byte given is hashed and answers the digest (64 lower-case hex
    /// digits); later calls answer the same.
    std::string finish();

private:
    static constexpr size_t kBlockBytes = 1u << 20;
    static constexpr size_t kWaitingBlocks = 4;
    /// Queues `filling` for the hashing thread (waiting while kWaitingBlocks are queued).
    void handOver();
    void hashBlocks();

    std::vector<char> filling;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> queued;  // guarded by mutex
    std::vector<std::vector<char>> spare;  // guarded by mutex
    bool closing = false;                  // guarded by mutex
    content_signature::Sha256 sha;         // the hashing thread's until it is joined
    std::thread hasher;
    std::string digest;
};
