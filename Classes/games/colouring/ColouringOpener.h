#pragma once
// Opens a colouring screen from the park selector. When its content is missing or wrong (no
// "PARK_COLORS" bundle, a layout node or configuration entry missing) the error is logged,
// naming what is missing, and the child stays on the park selector: a bundle that failed to
// arrive must not end the app.

#include <functional>
#include <stdexcept>
#include <string>

#include "Classes/scenes/TrelTransition.h"
#include "engine/base/Log.h"

namespace colouring {

/// TrelTransition::changeScene<T>; on a content error logs "GAME not opened: ERROR".
template <class T>
void openScreen(const std::string& game) {
    try {
        TrelTransition::changeScene<T>();
    } catch (const std::exception& e) {
        ENGINE_LOGE("colouring", "%s not opened: %s", game.c_str(), e.what());
    } catch (const std::string& e) {
        ENGINE_LOGE("colouring", "%s not opened: %s", game.c_str(), e.c_str());
    }
}

/// The park selector's opener of game `game` (GameApp::registerGames).
template <class T>
std::function<void()> opener(std::string game) {
    return [game = std::move(game)] { openScreen<T>(game); };
}

}  // namespace colouring
