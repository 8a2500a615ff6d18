#include "Classes/ui/xmlui/Group.h"

namespace xmlUI {

engine::Node* Group::create(const tinyxml2::XMLElement* element, engine::Node* parent,
                            UiBuilder& builder) {
    return build<Group>(element, parent, builder);
}

void Group::setupWidget() {
    node = engine::Node::create();
}

}  // namespace xmlUI
