#pragma once
// The one way to change screens: a star-studded backdrop sweeps in from the right, covers the
// old screen, swaps the scenes while it covers them, and uncovers the new one, with a whoosh.
// It also keeps the app's navigation state (the current and the previous screen id, in
// System's AppState) and ties
// the platform's back key to each screen's parent type.

#include <string>

#include "Classes/scenes/Screen.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"

namespace engine {
class FiniteTimeAction;
class Layer;
}  // namespace engine

class TrelTransition : public engine::TransitionSlideInR {
public:
    /// Every screen change of the app lasts this long (seconds).
    static constexpr float DURATION = 2.0f;

    /// Builds the transition over `incoming` with its backdrop; autoreleased, or null when the
    /// engine's transition set-up fails.
    static TrelTransition* create(float duration, engine::Scene* incoming);

    /// Builds the screen T completely (screen::makeScene<T>), records the ids and hands the
    /// transition to the scene manager. A screen that cannot be built leaves the current one
    /// showing. While a change is pending (requested and its transition not yet finished)
    /// further changes are ignored: two fingers on two doors in one frame open one screen.
    template <class T>
    static void changeScene() {
        changeTo(+[] { return screen::makeScene<T>(); });
    }

    /// The back key (released) on `node`'s screen leads to a screen of type T; other keys are
    /// ignored. The listener lives as long as the node and works while it is in the running
    /// scene.
    template <class T>
    static void setupBackButton(engine::Node* node) {
        auto* listener = engine::EventListenerKeyboard::create();
        listener->onKeyReleased = [](engine::KeyCode code, engine::Event*) {
            if (code == engine::KeyCode::Back) changeScene<T>();
        };
        node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    }

    /// The id of the screen that was current before the newest change, also while that
    /// change is building its screen.
    /// Both read System's AppState::navigation.
    static std::string getPrevSceneId();
    static const std::string& getCurrentSceneId();
    /// A change was requested and its transition has not finished yet.
    static bool isChangePending();

    void onEnter() override;
    /// Leaving the stage (finished, or replaced half-way) ends the pending change.
    void onExit() override;
    engine::Node* getTransitionView() const { return transitionView; }

protected:
    friend struct engine::Factory;
    TrelTransition() = default;
    using TransitionSlideInR::init;
    bool init(float duration, engine::Scene* incoming);
    /// The incoming scene starts below the outgoing one.
    void sceneOrder() override;
    /// Hides the incoming scene; neither scene moves (only the backdrop does).
    void initScenes() override;
    /// The backdrop's move over the first half: from off screen right to covering the screen.
    virtual engine::FiniteTimeAction* inAction();
    /// The same move again over the second half: from covering to gone to the left.
    virtual engine::FiniteTimeAction* outAction();

private:
    static void changeTo(engine::Scene* (*makeScene)());
    void setupTransitionView();
    engine::FiniteTimeAction* sweep() const;
    void swapScenes();

    engine::Node* transitionView = nullptr;  // child of the transition, z-order 5
};
