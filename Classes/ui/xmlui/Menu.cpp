/*
 * Backs a `menu` element with an engine menu, leaving scale attributes unread.
 */
#include "Classes/ui/xmlui/Menu.h"

#include "engine/render/Menu.h"

namespace xmlUI {

void Menu::setupWidget() {
    node = engine::Menu::create();
    skipScale = true;
}

}  // namespace xmlUI
