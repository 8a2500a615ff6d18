#pragma once
// Small pieces every screen of the app shares: finishing a layer's creation so that a layout
// error thrown by its initialisation reaches the top without leaking the layer, and the
// screen-tracking events sent when a screen is built.

#include <string>

namespace engine {
class Node;
class Sprite;
}  // namespace engine
class DragList;

namespace screen {

/// Runs `layer->init()`; answers the layer autoreleased, or null (released) when init fails.
/// An exception from init releases the layer and is passed on unchanged.
template <class T>
T* adopt(T* layer) {
    try {
        if (!layer->init()) {
            layer->release();
            return nullptr;
        }
    } catch (...) {
        layer->release();
        throw;
    }
    layer->autorelease();
    return layer;
}

/// designEvent "ScreenFlow:" + name with 0, then trackShowScreen with the configuration
/// text "TrackingSceneId" + ":" + name.
void track(const std::string& name);

/// A sprite of the picture `file`; an empty sprite (with a warning line) when it cannot be
/// loaded, so a missing thumbnail never stops a screen.
engine::Sprite* createSprite(const std::string& file);

/// Plays a sound effect once with pitch 1.0, pan 0.0 and gain 1.0.
void playEffect(const std::string& file);

/// The rising selection sound of a carousel position: "commons/arrow_secuence/btn_seleccion"
/// + min(index + 1, 13) + ".wav" (later positions share the thirteenth).
void playSelectionSound(int index);

/// Stops the background music (keeping its data) and plays `file` looping.
void playMusic(const std::string& file);

/// A swallowing one-by-one touch listener on `layer` (scene-graph priority, so the layout's
/// buttons above it come first) that claims touches beginning inside the layer's bounding box
/// and forwards every phase, in the layer's coordinates, to `list` (not retained).
void forwardTouchesTo(engine::Node* layer, DragList* list);

}  // namespace screen
