#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// A menu container; its `item` children receive its touches. Size, position, anchors and
/// visibility apply, scale does not.
class Menu final : public Widget {
public:
    /// The widget creator of `menu`.
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder);

private:
    friend class Widget;
    using Widget::Widget;
    void setupWidget() override;
};

}  // namespace xmlUI
