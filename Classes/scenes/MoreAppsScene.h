#pragma once
// Advertises the sibling app. The layout is chosen by platform name
// ("moreapps/moreApps" + platform + ".xml"); its store button opens the sibling app's store
// page behind the parental gate.

#include "engine/scene/Scene.h"

class MoreAppsScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "MoreAppsScene";

    bool init() override;

    /// The layout file for a platform name.
    static std::string layoutFile(const std::string& platformName);

private:
    void homeCallback(const std::string&);
    void storeCallback(const std::string&);
};
