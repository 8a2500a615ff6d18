/*
 * Turns an `item` element into an image button whose press calls back into the builder by name.
 * The required attributes are tested before the button is built, so a missing one throws with no
 * node made.
 */
#include "Classes/ui/xmlui/MenuItem.h"

#include <stdexcept>

#include "Classes/ui/UiBuilder.h"
#include "engine/render/MenuItemImage.h"

namespace xmlUI {

void MenuItem::setupWidget() {
    const char* normal = textAttribute("normal");
    if (normal == nullptr) throw std::runtime_error("'normal' not defined in menuItem node");
    const char* callback = textAttribute("callback");
    if (callback == nullptr) throw std::runtime_error("'callback' not defined in menuItem node");
    const char* id = textAttribute("id");
    if (id == nullptr) throw std::runtime_error("'id' not defined in menuItem node");

    const char* pressed = textAttribute("pressed");
    const char* disabled = textAttribute("disabled");
    // The item lives in the builder's tree, which the builder roots: the builder outlives it.
    UiBuilder* owner = builder;
    // The lambda keeps its own string copies of the callback name and id, since the attribute text
    // belongs to the XML document.
    node = engine::MenuItemImage::create(
        bundlePath + normal, bundlePath + (pressed != nullptr ? pressed : normal),
        disabled != nullptr ? bundlePath + disabled : std::string(),
        [owner, name = std::string(callback), argument = std::string(id)](engine::Ref* sender) {
            owner->processCallback(sender, name, argument);
        });
    skipSize = true;
}

}  // namespace xmlUI
