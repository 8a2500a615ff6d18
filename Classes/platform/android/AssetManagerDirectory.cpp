// The native asset manager over a directory (see AssetManager.h). The Java stand-in
// android.content.res.AssetManager carries the directory in its field "root"; every asset
// path is taken relative to it, and a path that would leave it (absolute, or with a ".."
// component) names no asset, as nothing outside an app's package can be an asset.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/platform/android/AssetManager.h"
#include "Classes/platform/android/JniSupport.h"

struct AAssetManager {
    std::string root;  // ends with "/"
};

struct AAsset {
    std::FILE* file = nullptr;
};

namespace {

bool staysInside(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager) {
    if (env == nullptr || assetManager == nullptr) return nullptr;
    jclass type = env->FindClass("android/content/res/AssetManager");
    if (jni::clearException(env, "AssetManager") || type == nullptr) return nullptr;
    const bool isAssetManager = env->IsInstanceOf(assetManager, type);
    jfieldID rootField =
        isAssetManager ? env->GetFieldID(type, "root", "Ljava/lang/String;") : nullptr;
    env->DeleteLocalRef(type);
    if (jni::clearException(env, "AssetManager.root") || rootField == nullptr) return nullptr;
    auto* rootText = static_cast<jstring>(env->GetObjectField(assetManager, rootField));
    std::string root = jni::toUtf8(env, rootText);
    if (rootText != nullptr) env->DeleteLocalRef(rootText);
    if (root.empty()) return nullptr;
    if (root.back() != '/') root += '/';

    // One handle per directory for the whole process, as a device keeps one per package.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<AAssetManager>> managers;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<AAssetManager>& manager = managers[root];
    if (!manager) manager = std::make_unique<AAssetManager>(AAssetManager{root});
    return manager.get();
}

extern "C" AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int /*mode*/) {
    if (mgr == nullptr || filename == nullptr || !staysInside(filename)) return nullptr;
    const std::string path = mgr->root + filename;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;  // a folder is no asset
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    return new AAsset{file};
}

extern "C" int AAsset_read(AAsset* asset, void* buf, size_t count) {
    if (asset == nullptr) return -1;
    const size_t n = std::fread(buf, 1, count, asset->file);
    if (n == 0 && std::ferror(asset->file)) return -1;
    return static_cast<int>(n);
}

extern "C" void AAsset_close(AAsset* asset) {
    if (asset == nullptr) return;
    std::fclose(asset->file);
    delete asset;
}
