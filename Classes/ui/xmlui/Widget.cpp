/*
 * Turns one layout element into a placed engine node. createNode lets the kind's setupWidget build
 * the node and set its skip flags, then runs the remaining placement steps, which read their
 * attributes from the element and write straight to the node. A malformed attribute throws, which
 * abandons the node half placed.
 */
#include "Classes/ui/xmlui/Widget.h"

#include <tinyxml2.h>

#include <stdexcept>

#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"

namespace xmlUI {

Widget::Widget(const tinyxml2::XMLElement* element_, engine::Node* parent_)
    : element(element_), parent(parent_) {}

engine::Node* Widget::createNode(UiBuilder& builder_) {
    builder = &builder_;
    bundlePath = builder_.getBundlePath();
    setupWidget();
    if (node == nullptr) {
        // The message itself stays as it is; this line names the element and its picture.
        const char* id = textAttribute("id");
        const char* picture =
            textAttribute("file") != nullptr ? textAttribute("file") : textAttribute("normal");
        ENGINE_LOGE(
            "UiBuilder", "%s:%d: <%s id=\"%s\"> made no node (picture \"%s%s\")",
            builder_.getSourceFile().empty() ? "(layout text)" : builder_.getSourceFile().c_str(),
            element->GetLineNum(), element->Name(), id ? id : "", bundlePath.c_str(),
            picture ? picture : "");
        throw std::runtime_error("node is 'nullptr' after createWidget()");
    }
    // The order matters: the anchor step measures the node's bounding box, so size and scale must
    // be set before it, and it shifts the position that setPosition has just written.
    if (!skipSize) setSize();
    if (!skipScale) setScale();
    if (!skipPosition) setPosition();
    if (!skipAnchors) setAnchors();
    if (!skipVisible) setVisible();
    return node;
}

float Widget::floatAttribute(const char* name, float fallback) const {
    float value = fallback;
    // An absent attribute gives a different result code and leaves `value` untouched, so the
    // fallback survives; only text that is not a number throws.
    if (element->QueryFloatAttribute(name, &value) == tinyxml2::XML_WRONG_ATTRIBUTE_TYPE) {
        throw std::runtime_error(std::string("Attribute '") + name + "' is not float");
    }
    return value;
}

const char* Widget::textAttribute(const char* name) const {
    return element->Attribute(name);
}

void Widget::setSize() {
    // Without a parent (a kind built directly, outside a tree) there is no box to inherit.
    const engine::Size parentSize =
        parent != nullptr ? parent->getBoundingBox().size : node->getContentSize();
    // Each axis falls back on its own: with only sizeX="50" in a 200 by 100 parent, the node
    // becomes 50 by 100.
    const float width = floatAttribute("sizeX", parentSize.width);
    const float height = floatAttribute("sizeY", parentSize.height);
    node->setContentSize(engine::Size(width, height));
}

void Widget::setScale() {
    const float scaleX = floatAttribute("scaleX", 1.f);
    const float scaleY = floatAttribute("scaleY", 1.f);
    node->setScale(scaleX, scaleY);
}

void Widget::setPosition() {
    const float x = floatAttribute("x", 0.f);
    const float y = floatAttribute("y", 0.f);
    node->setPosition(x, y);
}

namespace {

// Reads a two-letter anchor attribute; null when absent.
const char* anchorLetters(const char* value, const char* name) {
    if (value != nullptr && std::char_traits<char>::length(value) != 2) {
        throw std::runtime_error(std::string("'") + name + "' isn't a string of length 2");
    }
    return value;
}

// Moves `position` by half of `box` per letter: `sign` +1 moves towards the named side
// (a parent anchor), −1 away from it (the node's own anchor).
void applyAnchor(const char* letters, const engine::Size& box, float sign, engine::Vec2& position) {
    const float halfWidth = box.width / 2.f;
    const float halfHeight = box.height / 2.f;
    // A letter not tested here leaves its axis unmoved, so "CR" shifts x only. For "UR" and a 100
    // by 40 box, sign +1 adds (50, 20) and sign −1 adds (−50, −20).
    if (letters[0] == 'L') position.y -= sign * halfHeight;
    if (letters[0] == 'U') position.y += sign * halfHeight;
    if (letters[1] == 'L') position.x -= sign * halfWidth;
    if (letters[1] == 'R') position.x += sign * halfWidth;
}

}  // namespace

void Widget::setAnchors() {
    // Both shifts add up on a copy that is written back once. With x 10, both anchors "CL", a
    // parent 200 wide and a node 40 wide, x becomes 10 − 100 + 20 = −70.
    engine::Vec2 position = node->getPosition();
    if (parent != nullptr) {
        if (const char* letters = anchorLetters(textAttribute("parentAnchor"), "parentAnchor")) {
            applyAnchor(letters, parent->getBoundingBox().size, 1.f, position);
        }
    }
    if (const char* letters = anchorLetters(textAttribute("anchor"), "anchor")) {
        applyAnchor(letters, node->getBoundingBox().size, -1.f, position);
    }
    node->setPosition(position);
}

void Widget::setVisible() {
    bool visible = true;
    if (element->QueryBoolAttribute("visible", &visible) == tinyxml2::XML_WRONG_ATTRIBUTE_TYPE) {
        throw std::runtime_error("Attribute 'visible' is not bool");
    }
    // Only false is written, so an absent or true attribute keeps whatever visibility setupWidget
    // gave the node.
    if (!visible) node->setVisible(false);
}

}  // namespace xmlUI
