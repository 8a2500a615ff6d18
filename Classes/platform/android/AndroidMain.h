#pragma once
// The app's entry on Android. The Android host calls it once, when the platform first hands
// the app a window (the main activity's surface), and then runs the app it answers.

#include <memory>

class GameApp;

/// Writes one debug line under the tag "main", makes the AndroidPlatform and the GameApp with
/// it, and makes the binding's WebDelegate (one for the process) System's webDelegate.
/// `app`, the platform's app handle, is not used. The caller keeps the app for the process.
std::unique_ptr<GameApp> androidMain(void* app);
