#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `ui` and `root`, the root element: its node is the builder itself, sized to the visible screen
/// and placed so that its origin is the screen centre. Only `visible` applies. Anywhere below the
/// root it is an error ("'ui' must be the root element").
class Root final : public WidgetKind<Root> {
    friend WidgetKind<Root>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
