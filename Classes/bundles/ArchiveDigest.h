#pragma once
// The SHA-256 of an archive as its bytes arrive, hashed on a thread of its own: the network
// thread only copies each chunk into a block and goes back to receiving; a full block is
// handed over whole (the hashing thread owns it until it comes back empty), so hashing overlaps
// the transfer instead of adding to it. Given a file (start), each full block is first
// appended to it by the thread that filled it, with one system call and no other copy, and
// only then handed over: a block has one user at a time. A few blocks may wait; past them
// update() waits for the hashing to catch up.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bundles/ContentSignature.h"

class ArchiveDigest {
public:
    ArchiveDigest() = default;
    /// Stops and joins the hashing thread (blocks still waiting are dropped: neither hashed
    /// nor written).
    ~ArchiveDigest();
    ArchiveDigest(const ArchiveDigest&) = delete;
    ArchiveDigest& operator=(const ArchiveDigest&) = delete;

    /// Before the first update: the digest starts with the first `kept` bytes of the file
    /// open at `fd` (read and hashed on the calling thread), and every byte given from now on
    /// is appended to that file, a block at a time (the rest by finish); starts the hashing
    /// thread. False when the kept bytes cannot be read. Without it, update only hashes.
    bool start(int fd, uint64_t kept);
    /// The next bytes (one thread at a time, the one that calls finish too; the hashing
    /// thread starts at the latest with the first call). Bytes given after finish are not part of
    /// the digest and are not written. False once an append to the file fell short: nothing more is
    /// written.
    bool update(const void* data, size_t size);
    /// Writes what is left of the last block, waits until every byte given is hashed and
    /// answers the digest (64 lower-case hex digits); later calls answer the same.
    std::string finish();
    /// After finish: every byte given reached the file (true when there is none).
    bool wroteAll() const { return !writeFailed; }

private:
    // Small blocks keep the wait at the end short (one block's hash after the last byte);
    // sixteen waiting (4 MiB) carry the transfer over stretches when the hashing thread gets
    // no core.
    static constexpr size_t kBlockBytes = 256u << 10;
    static constexpr size_t kWaitingBlocks = 16;
    /// Queues `filling` for the hashing thread (waiting while kWaitingBlocks are queued).
    /// False once an append fell short.
    bool handOver();
    void hashBlocks();
    /// Appends one block to the file; false when it falls short.
    bool append(const std::vector<char>& block) const;

    int file = -1;  // set by start; the updating thread's
    std::vector<char> filling;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> queued;  // guarded by mutex
    std::vector<std::vector<char>> spare;  // guarded by mutex
    bool closing = false;                  // guarded by mutex
    bool writeFailed = false;              // the updating thread's
    content_signature::Sha256 sha;         // the hashing thread's until it is joined
    std::thread hasher;
    std::string digest;
};
