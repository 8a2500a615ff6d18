/*
 * Turns background and foreground calls into one report per change: the flag filters repeats and
 * is set before the callback runs, so a nested call for the same change does nothing.
 */
#include "engine/host/AppLifecycle.h"

#include "engine/events/EventDispatcher.h"
#include "engine/scene/SceneManager.h"

namespace engine {

void AppLifecycle::enterBackground() {
    if (_inBackground) return;
    _inBackground = true;
    if (_onBackground) _onBackground();
    SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent("event_come_to_background");
}

void AppLifecycle::enterForeground() {
    if (!_inBackground) return;
    _inBackground = false;
    if (_onForeground) _onForeground();
    SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent("event_come_to_foreground");
}

}  // namespace engine
