#include "Classes/platform/android/ProcAssetDataAndroid.h"

#include <cassert>
#include <memory>

#include "Classes/platform/android/AndroidThreadContext.h"
#include "Classes/platform/android/AssetManager.h"

bool ProcAssetDataAndroid::proc(const std::string& path, ChunkFunction chunk,
                                ThreadContext* context) {
    assert(chunk && "ProcAssetData::proc needs a chunk function");
    auto* android = dynamic_cast<AndroidThreadContext*>(context);
    if (android == nullptr || android->assetManager == nullptr) return false;
    AAsset* asset = AAssetManager_open(android->assetManager, path.c_str(), AASSET_MODE_UNKNOWN);
    if (asset == nullptr) return false;
    // On the heap: half a megabyte is more than a worker thread's stack should carry.
    const auto piece = std::make_unique<char[]>(kPieceSize);
    int n = 0;
    while ((n = AAsset_read(asset, piece.get(), kPieceSize)) > 0) chunk(piece.get(), n);
    AAsset_close(asset);
    return n == 0;  // a negative read is an error: the asset was not read to its end
}
