#pragma once
// What the app keeps while screens come and go: the navigation (the current and the previous
// screen id), the state screens keep between visits, the games the parks registered, and the
// history of games opened and left. Plain data
// read and written on the main thread only; the screens that own each part give it meaning.
//
// Ownership: one instance, System::appState, made with System. reset() returns it to the state
// of a fresh start; System::destroy (the end of the app's context) calls it, so that no opener
// outlives the screens it opens and the next context starts fresh.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/system/GameHistory.h"

class AppState {
public:
    /// Opens one game screen (e.g. TrelTransition::changeScene for its type).
    using GameOpener = std::function<void()>;

    /// Kept by TrelTransition.
    struct Navigation {
        std::string currentSceneId;  // empty until the first change
        std::string prevSceneId;     // empty until the second change
        bool changingScenes = false; // true while a change builds its screen
        bool changePending = false;  // from a change's request until its transition ends
    };
    Navigation navigation;

    /// HomeScene: the logo fly-in has been started once in this run.
    bool homeWasAnimated = false;
    /// ParkSelectorScene: index of the park last brought to rest in front.
    int lastPark = 0;
    /// VideoListHelper: bundle id → when the child's tap last retried its failed download
    /// (the scene manager's total time, seconds).
    std::map<std::string, double> lastRetry;
    /// ParkSelectorScene: the registered games, id and opener, in the order of registration;
    /// an id without an opener leads nowhere.
    std::vector<std::pair<std::string, GameOpener>> gameOpeners;
    /// The record of games opened and left (written by the games' prelude).
    GameHistory gameHistory;

    /// Everything back to a fresh start: no navigation, no screen state, no game openers, the
    /// history's clock the system's.
    void reset() { *this = AppState(); }
};
