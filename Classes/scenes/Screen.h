#pragma once
// Small pieces every screen of the app shares: making a screen and its scene, the
// screen-tracking events sent when a screen is built, sounds, and touch forwarding.
//
// How a screen is made
// --------------------
// A screen is a layer subclass (a game's lives in Classes/games/<park>/). It needs three
// things and nothing else:
//   1. one line naming its scene id (the scene node's name, what scripts `expect` and the
//      navigation records):         static constexpr const char* SCENE_ID = "KeytarScene";
//   2. a constructor taking no arguments: public, or protected with
//      `friend struct engine::Factory;` (engine::create makes it);
//   3. its set-up in `bool init() override` (call Layer::init() first; a layout error is
//      thrown and reaches the top without leaking the screen).
// No createScene, no create, no static state:
//   - open it:              TrelTransition::changeScene<KeytarScene>();
//   - its back key:         TrelTransition::setupBackButton<ParkSelectorScene>(this);  in init
//   - a game:               its GameInfo GAME (id, bundle, layout, tracking), the prelude
//                             opened first in init (Classes/games/GamePrelude.h), and one line
//                             in GameApp::registerGames():
//                             GamePrelude::registerGame<KeytarScene>();
//   - state kept between visits (a last choice, a first-visit flag) is a field of AppState
//     (Classes/system/AppState.h), reset by AppState::reset(), never a static of the screen;
//   - in a test:            show(screen::makeScene<KeytarScene>());
//
//     class KeytarScene : public engine::Layer {
//     public:
//         static constexpr const char* SCENE_ID = "KeytarScene";
//         bool init() override;
//     };

#include <string>
#include <vector>

#include "engine/scene/Scene.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine
class DragList;

namespace screen {

/// A new scene named `sceneId` holding `layer` (autoreleased); null when `layer` is null.
engine::Scene* wrapInScene(engine::Layer* layer, const std::string& sceneId);

/// Makes the screen T (engine::create<T>()) and the scene holding it, named `sceneId` (by
/// default T::SCENE_ID); autoreleased. Null when T's init answers false; an exception from
/// init passes through with nothing leaked.
template <class T>
engine::Scene* makeScene(const std::string& sceneId = T::SCENE_ID) {
    return wrapInScene(engine::create<T>(), sceneId);
}

/// designEvent "ScreenFlow:" + name with 0, then trackShowScreen with the configuration
/// text "TrackingSceneId" + ":" + name.
void track(const std::string& name);

/// A sprite of `file`, or of `fallback` when `file` cannot be loaded (one warning line), so a
/// broken picture still takes its place at the right size; an empty sprite when neither loads.
/// `loaded`, when given, tells whether `file` itself was loaded.
engine::Sprite* createSprite(const std::string& file, const std::string& fallback,
                             bool* loaded = nullptr);

/// Sets `sprite`'s picture to `file`, or to `fallback` when `file` cannot be loaded (one
/// warning line); with no `fallback` the sprite keeps the picture it had. Answers whether `file`
/// itself was loaded.
bool setPicture(engine::Sprite* sprite, const std::string& file, const std::string& fallback = "");

/// A carousel's item width: the bounding-box width of the first of `views` whose own picture
/// loaded (`loaded[i]`), else of the first with any width (a stand-in), else 0.
float firstLoadedWidth(const std::vector<engine::Node*>& views, const std::vector<bool>& loaded);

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
