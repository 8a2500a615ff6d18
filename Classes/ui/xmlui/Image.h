#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `image`: a sprite showing the picture `file` (required, relative to the bundle path; it must
/// exist) at its natural size, placed by its centre. The size step is skipped: resize it
/// with scaleX / scaleY.
class Image final : public WidgetKind<Image> {
    friend WidgetKind<Image>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
