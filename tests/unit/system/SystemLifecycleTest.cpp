// Its own program: it drives the one System from empty through init and destroy.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/app/AppBundles.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
#include "tests/unit/system/SystemTestEnv.h"

namespace {

// Reports its own deletion through a flag kept outside the object, which can still be read
// afterwards and so must outlive it.
class CountedPlatform : public trel_test::FakePlatform {
public:
    explicit CountedPlatform(bool* deleted) : deletedFlag(deleted) {}
    ~CountedPlatform() override { *deletedFlag = true; }
    bool* deletedFlag;
};

TEST(SystemLifecycle, FirstInstanceIsEmptyAndDestroyDeletesPlatformOnlyWhenItAgrees) {
    System* system = System::getInstance();
    EXPECT_EQ(system, System::getInstance());
    EXPECT_EQ(AppBundles::get(), nullptr);
    EXPECT_EQ(system->bundleDirectories(), nullptr);
    EXPECT_EQ(system->getPlatform(), nullptr);

    engine::FileUtils::getInstance().setSearchPaths({trel_test::processAssetRoot().string()});

    bool firstDeleted = false;
    auto first = std::make_unique<CountedPlatform>(&firstDeleted);
    // The unique_ptr is moved into init, so this raw pointer is the test's only way to reach the
    // platform later.
    CountedPlatform* keep = first.get();
    keep->destroyAnswer = false;
    system->init(std::move(first));
    AppBundles::create();
    EXPECT_NE(AppBundles::get(), nullptr);
    AppBundles::destroy();
    EXPECT_FALSE(system->destroy());
    EXPECT_FALSE(firstDeleted);
    EXPECT_EQ(keep->calls, (std::vector<std::string>{"init", "destroy"}));
    // The refused destroy left the platform alive and in the caller's hands; if the System still
    // held it, this would be a second delete.
    delete keep;

    bool secondDeleted = false;
    system->init(std::make_unique<CountedPlatform>(&secondDeleted));
    AppBundles::create();
    AppBundles::destroy();
    // destroyAnswer keeps its default here, and with that answer the System deletes the platform
    // itself.
    EXPECT_TRUE(system->destroy());
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(AppBundles::get(), nullptr);
}

}  // namespace
