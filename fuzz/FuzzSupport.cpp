/*
 * Gives the fuzz targets their scratch directory, asset paths, test platform and headless host,
 * each set up once by a function-local static on first use. initSystem() and initHeadless() both
 * go through useAssets(), which in turn creates the scratch directory, so a target may call either
 * or both in any order. The forget functions drop what an input left behind, while the set-up
 * stays for the next one.
 */
#include "fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "Classes/app/AppBundles.h"
#include "Classes/system/System.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "tests/unit/system/FakePlatform.h"

namespace fuzz {

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        // Memory-backed when the machine has it: each input is written to a file, and
        // rewriting a file on a disk-backed filesystem costs milliseconds.
        // fuzz/run names a directory of its own (TREL_FUZZ_SCRATCH) and removes it at the end:
        // a target that stops on a finding exits without running this destructor.
        std::error_code ec;
        const char* given = std::getenv("TREL_FUZZ_SCRATCH");
        const std::filesystem::path base = given != nullptr && *given != '\0'
                                               ? std::filesystem::path(given)
                                           : std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        // mkdtemp() replaces the six X characters in place with a unique suffix, so it needs a
        // writable buffer that ends in them.
        std::string pattern = (base / "trel-fuzz-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr) {
            std::perror("trel-fuzz: mkdtemp");
            std::abort();
        }
        dir = made;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void useAssets() {
    static const bool done = [] {
        engine::FileUtils& files = engine::FileUtils::getInstance();
        files.setSearchPaths({assetsDir()});
        std::filesystem::create_directories(scratchDir() / "data");
        files.setWritablePath((scratchDir() / "data").string());
        return true;
    }();
    (void)done;
}

// Not owned: initSystem() hands the platform to System. Null until then, which forgetEvents()
// checks.
trel_test::FakePlatform* platform = nullptr;

}  // namespace

const std::filesystem::path& scratchDir() {
    static const Scratch scratch;
    return scratch.dir;
}

std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = scratchDir() / name;
    // The stream closes as the function returns, so the caller can open the path at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

std::string assetsDir() { return std::string(TREL_SOURCE_DIR) + "/assets/"; }

void initSystem() {
    static const bool done = [] {
        useAssets();
        auto owned = std::make_unique<trel_test::FakePlatform>();
        // Noted before the move below, which leaves `owned` empty.
        platform = owned.get();
        System::getInstance()->init(std::move(owned));
        AppBundles::create();
        return true;
    }();
    (void)done;
}

void forgetEvents() {
    if (platform != nullptr) {
        platform->clearEvents();
        platform->calls.clear();
    }
}

void forgetPictures() { engine::TextureCache::getInstance().removeUnusedTextures(); }

void initHeadless() {
    // The scratch directory's static is complete before this one, through useAssets(), so at a
    // normal exit the host is destroyed before the directory is removed.
    static const std::unique_ptr<engine::HeadlessHost> host = [] {
        useAssets();
        engine::HeadlessHost::Options options;
        options.width = 256;
        options.height = 192;
        options.backend = engine::Renderer::Backend::Software;
        auto made = engine::HeadlessHost::create(options);
        if (!made) {
            std::fprintf(stderr, "trel-fuzz: no headless renderer\n");
            std::abort();
        }
        return made;
    }();
}

}  // namespace fuzz
