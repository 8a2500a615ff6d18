#pragma once
// The app's going to the background and coming back, shared by the hosts: each change is
// reported once to the app's callback and raised as the custom event
// "event_come_to_background" / "event_come_to_foreground" (dispatched at once, since the app
// usually stops frames in its background callback).

#include <functional>

namespace engine {

class AppLifecycle {
public:
    void setBackgroundCallback(std::function<void()> callback) { _onBackground = std::move(callback); }
    void setForegroundCallback(std::function<void()> callback) { _onForeground = std::move(callback); }

    /// Nothing when already in the background (or already back).
    void enterBackground();
    void enterForeground();
    bool isInBackground() const { return _inBackground; }

private:
    std::function<void()> _onBackground;
    std::function<void()> _onForeground;
    bool _inBackground = false;
};

}  // namespace engine
