/*
 * Keeps the process's one bundle service together with the environment it works through. create()
 * wraps System's platform in the environment, builds MediaBundles over that and registers the
 * result with System; destroy() takes these apart in reverse. The environment refers to the
 * platform without owning it, so the platform has to outlive the span between the two calls. No
 * lock guards the shared pair, so neither call may overlap with other uses of it.
 */
#include "Classes/app/AppBundles.h"

#include <cassert>
#include <memory>

#include "Classes/bundles/BundleEnvironment.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/Config.h"
#include "Classes/system/Platform.h"
#include "Classes/system/System.h"
#include "Classes/system/ThreadContext.h"
#include "engine/base/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

namespace {

// The bundle service's view of the platform: every call goes straight to it, the writable root
// is the file layer's, and the main thread is the scene manager's scheduler.
class PlatformBundleEnvironment final : public BundleEnvironment {
public:
    explicit PlatformBundleEnvironment(Platform& platform) : platform(platform) {}

    bool isConnected() override { return platform.isConnected(); }
    DirUtils& directories() override { return *platform.dirUtils(); }
    std::string writableRoot() override {
        return engine::FileUtils::getInstance().getWritablePath();
    }
    bool readAsset(const std::string& path, ProcAssetData::ChunkFunction chunk,
                   ThreadContext* context) override {
        return platform.procAssetData()->proc(path, std::move(chunk), context);
    }
    std::unique_ptr<ThreadContext> newThreadContext() override {
        return platform.newThreadContext();
    }
    void postToMainThread(std::function<void()> work) override {
        engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
            std::move(work));
    }
    void designEvent(const std::string& name, int value) override {
        // A float holds whole numbers exactly only up to 16,777,216; a value of 16,777,217 would
        // arrive as 16,777,216.
        platform.designEvent(name.c_str(), static_cast<float>(value));
    }
    void trackEvent(const std::string& category, const std::string& action,
                    const std::string& label, int value) override {
        platform.trackEvent(category.c_str(), action.c_str(), label.c_str(), value);
    }
    void qualityEvent(const char* name, const char* message) override {
        platform.qualityEvent(name, message);
    }

private:
    Platform& platform;
};

// The order matters: members are destroyed last to first, so the bundles go before the environment
// they refer to.
struct Service {
    std::unique_ptr<PlatformBundleEnvironment> environment;
    std::unique_ptr<MediaBundles> bundles;
};

Service& service() {
    static Service instance;
    return instance;
}

}  // namespace

namespace AppBundles {

void create() {
    // Replacing the environment while an earlier service still used it would leave that service
    // with a dangling reference.
    destroy();
    Platform* platform = System::getInstance()->getPlatform();
    assert(platform != nullptr && "AppBundles::create before System::init");
    Service& s = service();
    s.environment = std::make_unique<PlatformBundleEnvironment>(*platform);
    // If this throws, `bundles` stays null, so get() answers null and System is not given a
    // service.
    s.bundles = std::make_unique<MediaBundles>(*s.environment, Config::getString("BundlesSite"));
    System::getInstance()->setBundleDirectories(s.bundles.get());
}

void destroy() {
    Service& s = service();
    if (!s.bundles) return;
    // System lets go of its pointer first, so it never holds one to a deleted service.
    System::getInstance()->setBundleDirectories(nullptr);
    s.bundles.reset();
    s.environment.reset();
}

MediaBundles* get() {
    return service().bundles.get();
}

BundleEnvironment& environment() {
    assert(service().environment && "AppBundles::environment outside create/destroy");
    return *service().environment;
}

}  // namespace AppBundles
