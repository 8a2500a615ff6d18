/*
 * Shows a layout chosen by platform, with a way home and a store button. The store address opens
 * from the gate's callback, not from the tap itself.
 */
#include "Classes/scenes/MoreAppsScene.h"

#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/Capcha.h"
#include "Classes/ui/UiBuilder.h"

namespace {
constexpr int GATE_Z_ORDER = 4;
}

// The platform name goes into the path unchanged, so "X" gives moreapps/moreAppsX.xml; a layout
// must exist for each name the system can report.
std::string MoreAppsScene::layoutFile(const std::string& platformName) {
    return "moreapps/moreApps" + platformName + ".xml";
}

bool MoreAppsScene::init() {
    if (!Layer::init()) return false;
    screen::track("MoreApps");
    TrelTransition::setupBackButton<HomeScene>(this);

    auto* builder = UiBuilder::create(layoutFile(System::getInstance()->getPlatformString()), "");
    builder->addCallback("home", [this](const std::string& id) { homeCallback(id); });
    builder->addCallback("store", [this](const std::string& id) { storeCallback(id); });
    addChild(builder);
    screen::playMusic("moreapps/music.mp3");
    return true;
}

void MoreAppsScene::homeCallback(const std::string&) {
    screen::playEffect("commons/btn_home.wav");
    TrelTransition::changeScene<HomeScene>();
}

void MoreAppsScene::storeCallback(const std::string&) {
    Capcha::setup(
        this,
        [] {
            // Both events are sent here rather than on the tap, so a visitor who gives up at the
            // gate is not counted as an opening.
            System* system = System::getInstance();
            system->designEvent("MoreApps:open:trelgala", 0);
            system->trackEvent("MoreApps", "open", "trelgala", 0);
            system->openURL(Config::getString("TrelGalaUrl"));
        },
        GATE_Z_ORDER);
}
