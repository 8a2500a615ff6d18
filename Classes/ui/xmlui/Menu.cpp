#include "Classes/ui/xmlui/Menu.h"

#include "engine/render/Menu.h"

namespace xmlUI {

engine::Node* Menu::create(const tinyxml2::XMLElement* element, engine::Node* parent,
                           UiBuilder& builder) {
    return build<Menu>(element, parent, builder);
}

void Menu::setupWidget() {
    node = engine::Menu::create();
    skipScale = true;
}

}  // namespace xmlUI
