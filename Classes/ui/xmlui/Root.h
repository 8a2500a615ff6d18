#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// The root element: its node is the builder itself, sized to the visible screen and placed so that
/// its origin is the screen centre. Only `visible` applies.
class Root final : public Widget {
public:
    /// The widget creator of `ui` and `root`.
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder);

private:
    friend class Widget;
    using Widget::Widget;
    void setupWidget() override;
};

}  // namespace xmlUI
