#pragma once
// The application object the host drives through its three lifecycle callbacks: launch
// finished (once), entered background and will enter foreground (any number of pairs).

#include <memory>

class AppContext;
class Platform;

class GameApp {
public:
    /// Takes the platform made by the entry function; it goes to System at launch.
    explicit GameApp(std::unique_ptr<Platform> platform);
    /// After a launch, ends the app's context (AppContext: the network thread, the scene
    /// graph, the bundle service with its start-up worker, then System::destroy, which stops
    /// the connectivity probe and a running player). Without a launch, nothing.
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    /// Design resolution (768 high, width from the aspect ratio), content scale 1, frames of
    /// 1/60 s, the app's context over the platform (System::init, the bundle service), the
    /// parks' games, then the splash as the first scene. Configuration and layout errors propagate
    /// to the caller. Answers true.
    bool applicationDidFinishLaunching();
    /// Closes the game on screen in the game history, stops the sound effects, pauses the
    /// music, stops frames.
    void applicationDidEnterBackground();
    /// Opens the game on screen again in the history, resumes the music and frames.
    void applicationWillEnterForeground();

    /// Makes the park selector's game buttons open every game of the three parks (in the order
    /// of ParkSelectorScene::gameIds).
    static void registerGames();

private:
    std::unique_ptr<Platform> platform;  // until launch; then owned by System
    std::unique_ptr<AppContext> context;  // from launch
};
