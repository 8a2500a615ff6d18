#pragma once
// ProcAssetData over the app's packaged assets, through the native asset manager of the
// calling thread's AndroidThreadContext, in pieces of 524,288 bytes. Keeps no state, so one
// instance serves every thread; each call uses one buffer of the piece size, freed before it
// returns.

#include "Classes/system/ProcAssetData.h"

class ProcAssetDataAndroid : public ProcAssetData {
public:
    static constexpr int32_t kPieceSize = 524288;

    /// `context` must be an AndroidThreadContext with an asset manager; otherwise the answer is
    /// false and nothing is read. `path` is relative to the asset root (e.g. "bundles/x.zip").
    /// A read error ends the reading silently and answers false (the pieces before it were
    /// delivered), so a caller never takes a cut-off asset for a whole one.
    bool proc(const std::string& path, ChunkFunction chunk, ThreadContext* context) override;
};
