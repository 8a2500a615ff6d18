#pragma once
// Shared set-up of the system and bundle tests: a fresh temporary directory per test holding
// an asset root and the writable directory, in front of the process's asset root (with the
// "commons/config.xml" below), and the test's own app context over a FakePlatform (a fresh
// System, catalogue and configuration), dropped when the test ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Classes/app/AppContext.h"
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
  <string id="ContentKey" value=""/>
  <string id="ContentCaFile" value=""/>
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

/// Per test: a fresh writable directory and a fresh extra asset root in front of the
/// process's one, and the test's own app context: an empty catalogue, offline, no recorded
/// events.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trel-test-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        writable = dir / "data";
        assets = dir / "assets";
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(assets);
        engine::FileUtils& files = engine::FileUtils::getInstance();
        files.setWritablePath(writable.string());
        files.setSearchPaths({assets.string(), processAssetRoot().string()});
        auto made = std::make_unique<FakePlatform>();
        platform = made.get();
        context = std::make_unique<AppContext>(std::move(made));
    }
    void TearDown() override {
        context.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static MediaBundles& catalogue() { return *AppBundles::get(); }
    /// The writable directory as the engine reports it (with its trailing "/").
    static std::string writablePath() { return engine::FileUtils::getInstance().getWritablePath(); }

    FakePlatform* platform = nullptr;  // the context's
    std::filesystem::path dir, writable, assets;

private:
    std::unique_ptr<AppContext> context;
};

}  // namespace trel_test
