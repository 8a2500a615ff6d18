#include "Classes/ui/Popup.h"

#include <cassert>

#include "Classes/ui/UiBuilder.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"

namespace {
constexpr const char* LAYOUT = "commons/popup/popup.xml";
}

Popup* Popup::setup(const std::string& text, engine::Node* parent, int z) {
    Popup* popup = create(text);
    parent->addChild(popup, z);
    return popup;
}

Popup* Popup::create(const std::string& text) {
    return engine::create<Popup>(text);
}

bool Popup::init(const std::string& text) {
    if (!Node::init()) return false;
    UiBuilder* builder = UiBuilder::create(LAYOUT, "");
    builder->addCallback("close", [this](const std::string& itemId) { close(itemId); });
    auto* label = dynamic_cast<engine::Label*>(builder->getNodeById("text"));
    assert(label && "the popup layout needs a label with id \"text\"");
    if (label) {
        label->setString(text);
    } else {
        ENGINE_LOGE("Popup", "%s has no label \"text\"", LAYOUT);
    }
    addChild(builder);
    return true;
}

void Popup::close(const std::string&) {
    // The press that closes us is still being handled by our own menu: keep the popup (and
    // with it that menu) alive until the frame's autorelease pool drains.
    retain();
    autorelease();
    removeFromParent(true);
}
