#pragma once
// Opens a colouring screen from the park selector. The screen is built first; when its
// content is missing or wrong (no "PARK_COLORS" bundle, a layout node or configuration entry
// missing) the error is logged, naming what is missing, and the child stays on the park
// selector: a bundle that failed to arrive must not end the app.

#include <stdexcept>
#include <string>

#include "Classes/scenes/TrelTransition.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace colouring {

/// Hands an already built screen of type T to TrelTransition::changeScene.
template <class T>
struct BuiltScreen {
    static inline engine::Scene* scene = nullptr;
    static engine::Scene* createScene() { return scene; }
};

/// Builds T's scene and changes to it; on a content error logs "GAME not opened: ERROR".
template <class T>
void openScreen(const std::string& game) {
    std::string error;
    engine::RefPtr<engine::Scene> scene;
    try {
        scene = T::createScene();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (const std::string& e) {
        error = e;
    }
    if (!scene) {
        ENGINE_LOGE("colouring", "%s not opened: %s", game.c_str(),
                    error.empty() ? "the screen could not be made" : error.c_str());
        return;
    }
    BuiltScreen<T>::scene = scene.get();
    TrelTransition::changeScene<BuiltScreen<T>>();
    BuiltScreen<T>::scene = nullptr;
}

}  // namespace colouring
