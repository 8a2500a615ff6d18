#pragma once
// Shared set-up of the system and bundle tests: a fresh temporary directory per test holding
// an asset root (with "commons/config.xml") and the writable directory, and System initialised
// once per process with a FakePlatform (the configuration is read once per process, so every
// test of a program sees the same settings below).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
#include "tests/support/BundleService.h"
#include "tests/unit/system/FakePlatform.h"

namespace trel_test {

inline const char* kTestConfig = R"(<?xml version="1.0"?>
<config>
  <string id="BundlesSite" value="http://127.0.0.1:9/site"/>
  <string id="ZipPassword" value="s3cret-Zip"/>
  <int id="MaxCacheSize" value="5000000"/>
  <int id="MaxDownloadTimeMs" value="30000"/>
  <string id="TrackingSceneId" value="Trel"/>
  <string id="VideoFailMessage" value="No video"/>
  <point id="Where" value="1,2"/>
</config>
)";

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Every file below `root` (relative generic paths, sorted).
inline std::vector<std::string> filesBelow(const std::filesystem::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory()) out.push_back(std::filesystem::relative(it->path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

/// The process's asset root (holds commons/config.xml); removed when the process ends.
inline std::filesystem::path processAssetRoot() {
    struct Root {
        std::filesystem::path dir;
        Root() {
            std::string pattern = (std::filesystem::temp_directory_path() / "trel-assets-XXXXXX").string();
            dir = mkdtemp(pattern.data());
            writeFile(dir / "commons/config.xml", kTestConfig);
        }
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Root root;
    return root.dir;
}

/// System with a FakePlatform, initialised once per process.
inline FakePlatform& processPlatform() {
    static FakePlatform* platform = [] {
        engine::FileUtils::getInstance().setSearchPaths({processAssetRoot().string()});
        auto owned = std::make_unique<FakePlatform>();
        FakePlatform* p = owned.get();
        System::getInstance()->init(std::move(owned));
        AppBundles::create();
        return p;
    }();
    return *platform;
}

/// Per test: a fresh writable directory and a fresh extra asset root in front of the
/// process's one, an empty catalogue, offline, no recorded events.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform = &processPlatform();
        std::string pattern = (std::filesystem::temp_directory_path() / "trel-test-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        writable = dir / "data";
        assets = dir / "assets";
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(assets);
        engine::FileUtils& files = engine::FileUtils::getInstance();
        files.setWritablePath(writable.string());
        files.setSearchPaths({assets.string(), processAssetRoot().string()});
        platform->connected = false;
        platform->platformName = "Linux";
        platform->clearEvents();
        catalogue().catalogue().clear();
        catalogue().setListener(nullptr);
        catalogue().catalogue().setCacheLimit(5000000);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static MediaBundles& catalogue() { return *AppBundles::get(); }
    /// The writable directory as the engine reports it (with its trailing "/").
    static std::string writablePath() { return engine::FileUtils::getInstance().getWritablePath(); }

    FakePlatform* platform = nullptr;
    std::filesystem::path dir, writable, assets;
};

}  // namespace trel_test
