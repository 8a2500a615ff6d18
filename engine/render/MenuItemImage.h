#pragma once
// A picture button: a normal picture, an optional pressed picture (shown while selected) and
// an optional disabled picture (shown while disabled). Its content size is the normal
// picture's; the pictures are centred on it.

#include <string>

#include "engine/render/MenuItem.h"

namespace engine {

class Sprite;

class MenuItemImage : public MenuItem {
public:
    /// Files resolved through FileUtils; "" for no pressed (the normal one is shown) or no
    /// disabled picture. Null when the normal picture cannot be loaded. Autoreleased.
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, Callback callback);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 Callback callback);

    /// The pictures are children of the item (null removes one; not for the normal one).
    void setNormalImage(Sprite* image);
    void setSelectedImage(Sprite* image);
    void setDisabledImage(Sprite* image);
    Sprite* getNormalImage() const { return _normal; }
    Sprite* getDisabledImage() const { return _disabled; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    friend struct Factory;
    MenuItemImage() = default;
    ~MenuItemImage() override = default;

private:
    void replaceImage(Sprite*& slot, Sprite* image);
    void updateImagesVisibility();

    Sprite* _normal = nullptr;  // children of the item
    Sprite* _selectedImage = nullptr;
    Sprite* _disabled = nullptr;
};

}  // namespace engine
