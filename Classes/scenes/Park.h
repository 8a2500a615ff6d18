#pragma once
// One park of the park selector: its picture on the carousel and its game buttons, which
// spring out of the picture when the park comes to rest in front, wobble now and then, and
// fold back into it when the carousel moves.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {
class Node;
}

class Park : public engine::Ref {
public:
    /// A park showing `thumbFile`; autoreleased.
    static Park* create(const std::string& thumbFile, const std::string& parkId);

    /// Takes the children of `group` (null: none) as the park's buttons, after dropping the
    /// buttons it had: each keeps its laid-out position as its home (its user data) and is
    /// folded away (at the group's origin, scale 0.1, hidden).
    void setupGameButtons(engine::Node* group);
    /// Springs every button out to its home (0.2 s), then starts its wobble.
    void gameButtonsShow();
    /// Folds every button back to the group's origin (0.2 s), then hides it.
    void gameButtonsHide();

    const std::string& getParkId() const { return parkId; }
    bool isKnown() const { return known; }
    void setKnown(bool isKnown) { known = isKnown; }
    /// The picture on the carousel; owned by the carousel's layout node once added.
    engine::Node* getView() const { return view.get(); }
    /// The park's own picture loaded (false: the view shows the stand-in picture).
    bool isPictureLoaded() const { return pictureLoaded; }
    const std::vector<engine::RefPtr<engine::Node>>& getGameButtons() const { return gameButtons; }

    /// The home position a button keeps as its user data.
    static engine::Vec2 homeOf(const engine::Node* button);

private:
    friend struct engine::Factory;
    Park() = default;
    bool init(const std::string& thumb, const std::string& id);
    ~Park() override;
    /// Waits 2 to 10 s (drawn anew each time), rocks the button, and again, forever.
    static void animateIdle(engine::Node* button);
    void releaseButtons();

    std::string thumbFile;
    std::string parkId;
    bool known = false;
    engine::RefPtr<engine::Node> view;
    bool pictureLoaded = false;
    std::vector<engine::RefPtr<engine::Node>> gameButtons;
    std::vector<std::unique_ptr<engine::Vec2>> homes;  // the buttons' user data
};
