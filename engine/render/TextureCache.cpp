/*
 * Maps the full path of a picture file to one shared texture, so different names that resolve to
 * the same file get the same object. Lookups go through keyFor first; addImage decodes and stores
 * only on a miss, and a failed load stores nothing, so the next call tries again.
 */
#include "engine/render/TextureCache.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace engine {

TextureCache& TextureCache::getInstance() {
    static TextureCache cache;
    return cache;
}

TextureCache::~TextureCache() = default;

std::string TextureCache::keyFor(const std::string& file) const {
    return FileUtils::getInstance().fullPathForFilename(file);
}

Texture2D* TextureCache::addImage(const std::string& file) {
    const std::string key = keyFor(file);
    if (key.empty()) {
        ENGINE_LOGW("TextureCache", "picture not found: %s", file.c_str());
        return nullptr;
    }
    if (auto it = _textures.find(key); it != _textures.end()) return it->second;
    Image image;
    if (!image.initWithImageFile(key)) return nullptr;
    Texture2D* texture = Texture2D::createWithImage(std::move(image));
    // Lets the texture drop its pixel copy after upload and read this file again for a new
    // renderer.
    texture->setPath(key);
    _textures.emplace(key, texture);
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& file) const {
    auto it = _textures.find(keyFor(file));
    return it == _textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTextureForKey(const std::string& file) { _textures.erase(keyFor(file)); }

void TextureCache::removeUnusedTextures() {
    // A count of 1 is the map's own reference.
    std::erase_if(_textures, [](const auto& entry) { return entry.second->getReferenceCount() == 1; });
}

void TextureCache::removeAllTextures() { _textures.clear(); }

}  // namespace engine
