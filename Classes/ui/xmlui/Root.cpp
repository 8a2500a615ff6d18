#include "Classes/ui/xmlui/Root.h"

#include <tinyxml2.h>

#include <stdexcept>
#include <string>

#include "Classes/ui/UiBuilder.h"
#include "engine/scene/SceneManager.h"

namespace xmlUI {

void Root::setupWidget() {
    // Its node is the builder itself: a nested one would make the builder its own child.
    if (parent != nullptr)
        throw std::runtime_error(std::string("'") + element->Name() + "' must be the root element");
    // The builder keeps a plain node's lower-left anchor, so placing it at half the visible
    // size puts its origin at the centre of the screen: top-level x / y are offsets from it.
    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    builder->setContentSize(visible);
    builder->setPosition(visible.width / 2.f, visible.height / 2.f);
    node = builder;
    skipSize = true;
    skipScale = true;
    skipPosition = true;
    skipAnchors = true;
}

}  // namespace xmlUI
