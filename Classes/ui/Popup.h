#pragma once
// A one-line message in a box with a close button, put over a screen (the stories and clips
// screens show one when a video can be neither played nor downloaded). Its look is the layout
// "commons/popup/popup.xml": a bitmap-font label with id "text", a hidden image with id
// "picture" and a menu item whose callback is "close". It lives until its close button is
// pressed. While it shows it is modal (it takes every touch its own button does not) and a
// parent holds at most one: asking for another answers the one already there.

#include <string>

#include "engine/scene/Node.h"

class UiBuilder;

class Popup : public engine::Node {
public:
    /// Makes a popup showing `text` and adds it to `parent` at z-order `z`; answers it (owned
    /// by `parent`). When `parent` already shows a popup, that one is answered and nothing is
    /// added. Layout errors propagate as the layout builder raises them.
    static Popup* setup(const std::string& text, engine::Node* parent, int z);
    /// The popup `parent` shows, or null (an observer: `parent` owns it).
    static Popup* shownBy(const engine::Node* parent);
    /// Autoreleased popup showing `text`, not yet added anywhere.
    static Popup* create(const std::string& text);

    /// Removes the popup from its parent, with clean-up. `itemId` (the pressed item) is not
    /// used. Safe from the popup's own button: the popup stays alive until the frame ends.
    void close(const std::string& itemId = "");

    /// Shows the picture `file` at the left of the box and moves the text beside it.
    void showPicture(const std::string& file);

private:
    friend struct engine::Factory;
    Popup() = default;
    using Node::init;
    bool init(const std::string& text);
    void swallowTouches();

    UiBuilder* builder = nullptr;  // our child, the layout
};
