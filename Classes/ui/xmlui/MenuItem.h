#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `item`: a picture button inside a `menu`, placed by its centre. Attributes, tested in this
/// order:
///   normal    picture shown normally (required)
///   callback  name of the builder callback to run when pressed (required)
///   id        the item id, handed to the callback (required)
/// and optionally `pressed` (defaults to `normal`) and `disabled` (none without it). A press
/// (a touch that begins and ends on the item) runs
/// builder.processCallback(item, callback, id). The size step is skipped.
class MenuItem final : public WidgetKind<MenuItem> {
    friend WidgetKind<MenuItem>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
