#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `group`: an empty plain node (anchor at its lower-left corner); every placement step applies.
class Group final : public WidgetKind<Group> {
    friend WidgetKind<Group>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
