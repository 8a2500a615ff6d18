/*
 * Backs a `group` element with a bare node that Widget's steps place.
 */
#include "Classes/ui/xmlui/Group.h"

namespace xmlUI {

void Group::setupWidget() {
    node = engine::Node::create();
}

}  // namespace xmlUI
