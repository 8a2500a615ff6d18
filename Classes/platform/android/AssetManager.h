#pragma once
// The Android NDK's native asset manager, as far as the binding uses it: the handle made from
// the Java asset manager, opening an asset by its path relative to the asset root, reading it
// in pieces, closing it. The declarations follow the NDK's documented signatures (on a device
// the NDK's own library provides them); on this machine AssetManagerDirectory.cpp implements
// them over a directory that the Java stand-in asset manager names.
//
// Lifetime: an AAssetManager lives as long as the Java asset manager it was made from (the
// binding keeps a global reference to that for the process). An AAsset is owned by whoever
// opened it and ends with AAsset_close. Threads: any thread; one AAsset on one thread at a time.

#include <jni.h>

#include <cstddef>

extern "C" {

struct AAssetManager;
struct AAsset;

/// Access modes of AAssetManager_open (hints only).
enum {
    AASSET_MODE_UNKNOWN = 0,
    AASSET_MODE_RANDOM = 1,
    AASSET_MODE_STREAMING = 2,
    AASSET_MODE_BUFFER = 3,
};

/// The native asset manager behind a Java android.content.res.AssetManager; null when the
/// object is not one.
AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager);

/// Opens the asset `filename` (relative to the asset root); null when there is none.
AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode);

/// Reads up to `count` bytes into `buf`: the number read, 0 at the end, negative on an error.
int AAsset_read(AAsset* asset, void* buf, size_t count);

/// Closes the asset and frees it.
void AAsset_close(AAsset* asset);

}  // extern "C"
