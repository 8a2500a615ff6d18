#include "Classes/ui/xmlui/Image.h"

#include <tinyxml2.h>

#include <stdexcept>

#include "engine/io/FileUtils.h"
#include "engine/render/Sprite.h"

namespace xmlUI {

void Image::setupWidget() {
    const char* file = textAttribute("file");
    if (file == nullptr) throw std::runtime_error("File not defined in image node");
    const std::string path = bundlePath + file;
    if (!engine::FileUtils::getInstance().isFileExist(path)) {
        throw std::runtime_error("File " + path + " does not exist");
    }
    // A picture that exists but cannot be decoded leaves no node (reported by createNode):
    // the layout error stays, although the engine answers an empty sprite for it.
    engine::Sprite* sprite = engine::Sprite::create(path);
    node = sprite->getTexture() ? sprite : nullptr;
    skipSize = true;
}

}  // namespace xmlUI
