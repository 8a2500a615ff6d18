/*
 * Feeds a file to the caller's function through one fixed stack buffer, so memory use does not
 * grow with the asset.
 */
#include "Classes/system/ProcAssetDataDirect.h"

#include <cassert>
#include <cstdio>

#include "engine/io/FileUtils.h"

bool ProcAssetDataDirect::proc(const std::string& path, ChunkFunction chunk, ThreadContext*) {
    assert(chunk && "ProcAssetData::proc needs a chunk function");
    engine::FileUtils& files = engine::FileUtils::getInstance();
    const std::string file = files.isAbsolutePath(path) ? path : files.fullPathForFilename(path);
    if (file.empty()) return false;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return false;
    char piece[kPieceSize];
    // A file of 25,000 bytes arrives as 10,240, 10,240 and 4,520; an empty one gives no call.
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) chunk(piece, static_cast<int32_t>(n));
    std::fclose(f);
    return true;
}
