#pragma once
// Textures by file, loaded once and shared. The cache retains every texture it holds.

#include <map>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Texture2D;

class TextureCache {
public:
    /// One per process: a picture is decoded once and shared by every sprite that shows it,
    /// whichever screen made the sprite.
    static TextureCache& getInstance();

    /// The texture of a PNG or JPEG file (resolved through FileUtils), loaded on first use;
    /// null (with a warning line) when it is missing or cannot be decoded. Not autoreleased:
    /// the cache keeps it until removed.
    Texture2D* addImage(const std::string& file);
    /// The cached texture of the file, or null.
    Texture2D* getTextureForKey(const std::string& file) const;
    void removeTextureForKey(const std::string& file);
    /// Drops the textures nobody else retains.
    void removeUnusedTextures();
    void removeAllTextures();

private:
    TextureCache() = default;
    ~TextureCache();
    std::string keyFor(const std::string& file) const;
    std::map<std::string, RefPtr<Texture2D>> _textures;  // by full path
};

}  // namespace engine
