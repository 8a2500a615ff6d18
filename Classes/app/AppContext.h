#pragma once
// One run of the app, owned in one place: the System facade's contents (the platform, AppState
// with the navigation, the games and their history), the app's bundle service (AppBundles: the
// catalogue, its start-up worker, the server access) and the configuration, with the engine's
// per-run state ended with it (the network thread, the scene graph, the sounds).
//
// GameApp makes one at launch and drops it when the app ends; a test makes its own for each
// case and drops it, so no case inherits another's catalogue, screens, sounds or settings.
// Only one context lives at a time (System and Config are process-wide facades over it; the
// engine's singletons say in their headers why they are). Main thread only.

#include <memory>

class Platform;
class System;

class AppContext {
public:
    /// The configuration is read afresh (from "commons/config.xml" among the assets, on the
    /// first look-up), then System::init with `platform`, then the bundle service
    /// (AppBundles::create). Configuration errors propagate (the app then ends with them).
    explicit AppContext(std::unique_ptr<Platform> platform);
    /// The end, in an order in which no thread outlives what it uses: the network thread
    /// stops (transfers under way are dropped), the scene graph ends (SceneManager::reset, so
    /// the screens leave the stage), the bundle service goes (its start-up worker joined),
    /// System::destroy (stops the platform's threads, resets AppState), every sound stops (the
    /// silent backend starts a fresh record), and the configuration is forgotten.
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    System& system() const { return *facade; }

private:
    System* facade;  // System::getInstance(), initialised for this context's lifetime
};
