#pragma once
// The application object the host drives through its three lifecycle callbacks: launch
// finished (once), entered background and will enter foreground (any number of pairs).

#include <memory>
#include <string>
#include <utility>
#include <vector>

class Platform;

class GameApp {
public:
    /// Takes the platform made by the entry function; it goes to System at launch.
    explicit GameApp(std::unique_ptr<Platform> platform);
    /// After a launch, ends the app in order, so that no thread outlives what it uses: the
    /// network thread stops (transfers under way are dropped), the scene graph ends
    /// (SceneManager::reset), then System::destroy (joins the start-up worker, stops the
    /// connectivity probe and a running player). Without a launch, nothing.
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    /// Settings given on the command line (`--set KEY=VALUE`, in order); the parents' settings
    /// among them win over the stored ones for this run. Call before the launch.
    void setGivenSettings(std::vector<std::pair<std::string, std::string>> given);

    /// Design resolution (768 high, width from the aspect ratio), content scale 1, frames of
    /// 1/60 s, System::init with the platform, the app's bundle service (AppBundles), the
    /// parents' settings (stored, then given) with their sound levels and downloads
    /// (AppSettings), the game screens that exist, then the splash as the first scene.
    /// Configuration and layout errors propagate to the caller. Answers true.
    bool applicationDidFinishLaunching();
    /// Stops the sound effects, pauses the music, stops frames.
    void applicationDidEnterBackground();
    /// Resumes the music and frames.
    void applicationWillEnterForeground();

    /// Makes the park selector's game buttons open every game of the three parks (in the order
    /// of ParkSelectorScene::gameIds).
    static void registerGames();

private:
    std::unique_ptr<Platform> platform;  // until launch; then owned by System
    bool launched = false;
    std::vector<std::pair<std::string, std::string>> givenSettings;
};
