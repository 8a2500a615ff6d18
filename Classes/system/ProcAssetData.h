#pragma once
// Streams the bytes of a packaged asset to a function, piece by piece, so that an asset of any
// size (a bundle archive) can be copied without holding it whole in memory.

#include <cstdint>
#include <functional>
#include <string>

class ThreadContext;

class ProcAssetData {
public:
    /// Receives one piece: its bytes (valid only during the call) and its length (> 0).
    using ChunkFunction = std::function<void(const char* bytes, int32_t length)>;

    ProcAssetData() = default;
    ProcAssetData(const ProcAssetData&) = delete;
    ProcAssetData& operator=(const ProcAssetData&) = delete;

    /// Reads the asset `path` from start to end and calls `chunk` (not empty) for every piece,
    /// in order, synchronously on the calling thread. True when the asset was opened and read
    /// to its end; false when it could not be opened (`chunk` is then never called).
    /// `context` is the calling thread's attachment (may be null where the platform needs none).
    virtual bool proc(const std::string& path, ChunkFunction chunk, ThreadContext* context) = 0;

    virtual ~ProcAssetData() = default;
};
