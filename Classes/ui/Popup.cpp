#include "Classes/ui/Popup.h"

#include <cassert>

#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"

namespace {
constexpr const char* LAYOUT = "commons/popup/popup.xml";
constexpr const char* NAME = "Popup";
// With a picture the text takes the right part of the box, a little smaller (design units;
// the width is the label's own, before its scale).
constexpr float TEXT_BESIDE_PICTURE_X = 120.0f;
constexpr float TEXT_BESIDE_PICTURE_SCALE = 0.8f;
constexpr float TEXT_BESIDE_PICTURE_WIDTH = 460.0f;
}  // namespace

Popup* Popup::shownBy(const engine::Node* parent) {
    for (engine::Node* child : parent->getChildren())
        if (auto* popup = dynamic_cast<Popup*>(child); popup && popup->getName() == NAME)
            return popup;
    return nullptr;
}

Popup* Popup::setup(const std::string& text, engine::Node* parent, int z) {
    if (Popup* shown = shownBy(parent)) return shown;
    Popup* popup = create(text);
    parent->addChild(popup, z);
    return popup;
}

Popup* Popup::create(const std::string& text) {
    return engine::create<Popup>(text);
}

bool Popup::init(const std::string& text) {
    if (!Node::init()) return false;
    builder = UiBuilder::create(LAYOUT, "");
    builder->addCallback("close", [this](const std::string& itemId) { close(itemId); });
    auto* label = dynamic_cast<engine::Label*>(builder->getNodeById("text"));
    assert(label && "the popup layout needs a label with id \"text\"");
    if (label) {
        label->setString(text);
    } else {
        ENGINE_LOGE("Popup", "%s has no label \"text\"", LAYOUT);
    }
    addChild(builder);
    setName(NAME);
    swallowTouches();
    return true;
}

void Popup::swallowTouches() {
    // Drawn above the screen, so this listener comes before the screen's buttons and the
    // carousel; the popup's own close button, drawn above it, still comes first.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void Popup::showPicture(const std::string& file) {
    auto* picture = dynamic_cast<engine::Sprite*>(builder->getNodeById("picture"));
    if (!picture || !picture->setTexture(file)) {
        ENGINE_LOGW("Popup", "picture %s cannot be shown", file.c_str());
        return;
    }
    picture->setVisible(true);
    if (auto* label = dynamic_cast<engine::Label*>(builder->getNodeById("text"))) {
        label->setPositionX(label->getPositionX() + TEXT_BESIDE_PICTURE_X);
        label->setScale(label->getScaleX() * TEXT_BESIDE_PICTURE_SCALE);
        label->setMaxLineWidth(TEXT_BESIDE_PICTURE_WIDTH);
    }
}

void Popup::close(const std::string&) {
    // The press that closes us is still being handled by our own menu: keep the popup (and
    // with it that menu) alive until the frame's autorelease pool drains.
    retain();
    autorelease();
    removeFromParent(true);
}
