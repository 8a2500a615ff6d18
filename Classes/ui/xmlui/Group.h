#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// An empty plain node (anchor at its lower-left corner); every placement step applies.
class Group final : public Widget {
public:
    /// The widget creator of `group`.
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder);

private:
    friend class Widget;
    using Widget::Widget;
    void setupWidget() override;
};

}  // namespace xmlUI
