#pragma once
// Base of the layout widgets: one widget turns one layout element into one engine node.
//
// A widget lives only while its node is built (on the stack of its kind's `create`). Every
// kind shares the placement attributes and their order:
//   sizeX, sizeY      content size (default: the parent's bounding-box width / height)
//   scaleX, scaleY    scale (default 1)
//   x, y              position in the parent's space (default 0)
//   parentAnchor      two letters, vertical then horizontal: L / U move y by ∓ half the
//                     parent's height, L / R move x by ∓ half the parent's width
//   anchor            two letters: L / U move y by ± half the node's own height, L / R move
//                     x by ± half its own width (so x, y name that corner or edge of the node)
//   visible           boolean (integers allowed); false hides the node
// A kind skips the steps that do not apply to it by setting its skip flags in setupWidget.
// Every error is a std::runtime_error carrying the exact message layout authors see.
//
// A new kind K derives from WidgetKind<K>, builds its node in setupWidget, and is handed to
// UiBuilder::create as the creator K::create under its element name.

#include <string>

#include "engine/scene/Node.h"

namespace tinyxml2 {
class XMLElement;
}

class UiBuilder;

namespace xmlUI {

class Widget {
public:
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    /// Copies the builder's bundle path, runs setupWidget, then size, scale, position,
    /// anchors and visibility (each unless skipped). Answers the node (autoreleased, not yet
    /// added to the parent).
    engine::Node* createNode(UiBuilder& builder);

protected:
    /// `parent` is null only for the root element; neither pointer is owned.
    Widget(const tinyxml2::XMLElement* element, engine::Node* parent);
    /// Not virtual: a widget is only ever destroyed as its own kind, by its create().
    ~Widget() = default;

    /// Builds `node` and sets the skip flags of the kind.
    virtual void setupWidget() = 0;

    /// Float attribute `name`, or `fallback` when absent; raises
    /// "Attribute '<name>' is not float" when present but not a number.
    float floatAttribute(const char* name, float fallback) const;
    /// Text attribute `name`, or null when absent.
    const char* textAttribute(const char* name) const;

    UiBuilder* builder = nullptr;
    std::string bundlePath;
    const tinyxml2::XMLElement* element;
    engine::Node* parent;
    engine::Node* node = nullptr;
    bool skipSize = false;
    bool skipPosition = false;
    bool skipAnchors = false;
    bool skipScale = false;
    bool skipVisible = false;

private:
    void setSize();
    void setScale();
    void setPosition();
    void setAnchors();
    void setVisible();
};

/// Base of each kind W: gives W its widget creator, `W::create(element, parent, builder)`,
/// which builds the node with a transient W and answers it.
template <class W>
class WidgetKind : public Widget {
public:
    static engine::Node* create(const tinyxml2::XMLElement* element, engine::Node* parent,
                                UiBuilder& builder) {
        W widget(element, parent);
        return widget.createNode(builder);
    }

protected:
    using Widget::Widget;
    ~WidgetKind() = default;
};

}  // namespace xmlUI
