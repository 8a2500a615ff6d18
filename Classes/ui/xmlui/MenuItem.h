#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// A picture button inside a `menu`, placed by its centre. Attributes, tested in this order:
///   normal    picture shown normally (required)
///   callback  name of the builder callback to run when pressed (required)
///   id        the item id, handed to the callback (required)
/// and optionally `pressed` (defaults to `normal`) and `disabled` (none without it). A press
/// (a touch that begins and ends on the item) runs
/// builder.processCallback(item, callback, id). The size step is skipped.
class MenuItem final : public Widget {
public:
    /// The widget creator of `item`.
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder);

private:
    friend class Widget;
    using Widget::Widget;
    void setupWidget() override;
};

}  // namespace xmlUI
