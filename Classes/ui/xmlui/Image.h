#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// A sprite showing the picture `file` (required, relative to the bundle path; it must
/// exist) at its natural size, placed by its centre. The size step is skipped: resize it
/// with scaleX / scaleY.
class Image final : public Widget {
public:
    /// The widget creator of `image`.
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder);

private:
    friend class Widget;
    using Widget::Widget;
    void setupWidget() override;
};

}  // namespace xmlUI
