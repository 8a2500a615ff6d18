#pragma once
#include "Classes/ui/xmlui/Widget.h"

namespace xmlUI {

/// `label`: a bitmap-font text label, placed by its centre. Attributes, read in this order:
///   hAlign  one of L, C, R (optional): C centres and R right-aligns the text within the
///           width; L puts the anchor point at the left middle (the text stays left-aligned)
///   font    the .fnt file relative to the bundle path (required)
///   width   line width for wrapping (optional, 0 = no wrapping)
///   color   "r,g,b" decimal integers, each taken modulo 256 (optional)
///   text    the text shown (optional)
/// The size step is skipped.
class Label final : public WidgetKind<Label> {
    friend WidgetKind<Label>;
    using WidgetKind::WidgetKind;
    void setupWidget() override;
};

}  // namespace xmlUI
