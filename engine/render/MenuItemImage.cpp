/*
 * Shows one of up to three child sprites, depending on whether the button is enabled and selected.
 * Image setters and state changes both end in updateImagesVisibility, which chooses afresh from
 * the current flags, so they may come in any order. The base class keeps the flags and the
 * callback.
 */
#include "engine/render/MenuItemImage.h"

#include "engine/render/Sprite.h"

namespace engine {

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage,
                                     const std::string& disabledImage, Callback callback) {
    Sprite* normal = Sprite::create(normalImage);  // empty when the picture cannot load
    auto* item = engine::create<MenuItemImage>();
    item->_callback = std::move(callback);
    item->setNormalImage(normal);
    if (!selectedImage.empty()) item->setSelectedImage(Sprite::create(selectedImage));
    if (!disabledImage.empty()) item->setDisabledImage(Sprite::create(disabledImage));
    return item;
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage, Callback callback) {
    return create(normalImage, selectedImage, "", std::move(callback));
}

// Slots are plain pointers to children, so the old sprite is removed before its slot is
// overwritten. Passing the sprite already there changes nothing.
void MenuItemImage::replaceImage(Sprite*& slot, Sprite* image) {
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) addChild(image);
}

void MenuItemImage::setNormalImage(Sprite* image) {
    replaceImage(_normal, image);
    // A null image leaves the content size, and so the pressable area, as it was.
    if (image) setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void MenuItemImage::setSelectedImage(Sprite* image) {
    replaceImage(_selectedImage, image);
    updateImagesVisibility();
}

void MenuItemImage::setDisabledImage(Sprite* image) {
    replaceImage(_disabled, image);
    updateImagesVisibility();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

// Disabling a selected item already refreshes through the virtual unselected(); the call here
// covers the other cases, such as enabling again.
void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemImage::updateImagesVisibility() {
    // The picture for the state, falling back to the normal one when it has none.
    Sprite* shown = _normal;
    if (!_enabled && _disabled)
        shown = _disabled;
    else if (_enabled && _selected && _selectedImage)
        shown = _selectedImage;
    // A 100 × 40 normal picture puts each sprite at (50, 20).
    const Vec2 centre(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    for (Sprite* s : {_normal, _selectedImage, _disabled}) {
        if (!s) continue;
        s->setVisible(s == shown);
        s->setPosition(centre);
    }
}

}  // namespace engine
