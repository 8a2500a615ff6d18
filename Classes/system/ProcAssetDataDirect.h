#pragma once
// ProcAssetData over plain files, in pieces of 10,240 bytes. Keeps no state.
//
// Asset paths: an absolute path is opened as it stands; a relative one is resolved through
// the engine's file access (its asset search roots, first match), so the desktop build reads
// "bundles/..." from the asset root(s) it was started with.

#include "Classes/system/ProcAssetData.h"

class ProcAssetDataDirect : public ProcAssetData {
public:
    static constexpr int32_t kPieceSize = 10240;

    /// `context` is not used.
    bool proc(const std::string& path, ChunkFunction chunk, ThreadContext* context) override;
};
