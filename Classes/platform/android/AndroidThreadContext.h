#pragma once
// The attachment of one thread to the Java VM (see ThreadContext.h): made by
// AndroidPlatform::newThreadContext on the thread it is for; deleting it detaches that thread
// from the VM when the binding attached it (a Java thread stays attached), so the thread it
// was made for deletes it.

#include "Classes/system/ThreadContext.h"

struct AAssetManager;

class AndroidThreadContext : public ThreadContext {
public:
    AndroidThreadContext() = default;
    ~AndroidThreadContext() override;

    /// The app's packaged assets, usable from the attached thread; null when it could not be
    /// obtained. Not owned (it lives as long as the process).
    AAssetManager* assetManager = nullptr;
};
