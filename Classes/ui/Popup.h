#pragma once
// A one-line message in a box with a close button, put over a screen (the stories and clips
// screens show one when a video can be neither played nor downloaded). Its look is the layout
// "commons/popup/popup.xml": a bitmap-font label with id "text" and a menu item whose callback
// is "close". It lives until its close button is pressed.

#include <string>

#include "engine/scene/Node.h"

class Popup : public engine::Node {
public:
    /// Makes a popup showing `text` and adds it to `parent` at z-order `z`; answers it (owned
    /// by `parent`). Layout errors propagate as the layout builder raises them.
    static Popup* setup(const std::string& text, engine::Node* parent, int z);
    /// Autoreleased popup showing `text`, not yet added anywhere.
    static Popup* create(const std::string& text);

    /// Removes the popup from its parent, with clean-up. `itemId` (the pressed item) is not
    /// used. Safe from the popup's own button: the popup stays alive until the frame ends.
    void close(const std::string& itemId = "");

private:
    friend struct engine::Factory;
    Popup() = default;
    using Node::init;
    bool init(const std::string& text);
};
