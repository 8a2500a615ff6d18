#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `menu`: a menu container; its `item` children receive its touches. Size, position, anchors and
/// visibility apply, scale does not.
class Menu final : public WidgetKind<Menu> {
    friend WidgetKind<Menu>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
