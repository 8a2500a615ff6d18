// trel-layout: renders one layout file headless to a picture, for content authors.
//
//   trel-layout FILE [--bundle-dir DIR] --out OUT.png [--size WxH]
//
// FILE is a path to the layout. Its pictures and fonts are looked up under DIR, the way a
// layout inside a bundle finds them in its bundle directory (default: the packaged assets:
// an installed viewer reads ../share/trel/assets beside itself, a build-tree one the
// source tree's assets).
// The layout fills the visible screen of a WxH pixel frame (default 1024x768) and one frame
// is saved to OUT (PNG or JPEG by extension). A layout error is printed on stderr exactly as
// the builder raised it, and the exit status is 1; bad arguments give 2, a failed render 3.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "Classes/ui/UiBuilder.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr const char* kUsage =
    "usage: trel-layout FILE [--bundle-dir DIR] --out OUT.png [--size WxH]\n"
    "  FILE             the layout file to render (a path)\n"
    "  --bundle-dir DIR look up its pictures and fonts under DIR (default: the assets)\n"
    "  --out OUT        picture to write, .png or .jpg\n"
    "  --size WxH       frame size in pixels (default 1024x768)\n"
    "  --help, --version\n";

struct Arguments {
    std::string file;
    std::string bundleDir;
    std::string out;
    int width = 1024;
    int height = 768;
};

// "WxH" with both sides positive and at most 8192.
bool parseSize(const std::string& text, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0') return false;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--bundle-dir" && hasValue) {
            args.bundleDir = argv[++i];
        } else if (arg == "--out" && hasValue) {
            args.out = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!parseSize(argv[++i], args.width, args.height)) return std::nullopt;
        } else if (!arg.starts_with("--") && args.file.empty()) {
            args.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (args.file.empty() || args.out.empty()) return std::nullopt;
    return args;
}

// The packaged assets: those installed beside this program when there are any, else the build's.
std::string packagedAssets() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path installed =
        (self.parent_path() / TREL_INSTALL_ASSETS_REL).lexically_normal();
    if (!error && std::filesystem::exists(installed / "commons" / "config.xml", error))
        return installed.string();
    return TREL_BUILD_ASSETS_DIR;
}

// Builds the layout into a running scene; answers false after printing the layout's error.
bool showLayout(const std::string& file) {
    try {
        auto* scene = engine::Scene::create();
        scene->addChild(UiBuilder::create(file, std::string()));
        engine::SceneManager::getInstance().runWithScene(scene);
        return true;
    } catch (const std::string& text) {  // an element without a creator
        std::fprintf(stderr, "%s\n", text.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("trel-layout %s\n", TREL_VERSION);
        return 0;
    }
    const std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The layout's own names ("pics/a.png") resolve under the one root: the bundle directory
    // or the packaged assets. The layout file itself is named by its absolute path.
    const auto absolute = [](const std::string& path) {
        return std::filesystem::absolute(path).lexically_normal().string();
    };
    const std::string root = args->bundleDir.empty() ? packagedAssets() : absolute(args->bundleDir);
    engine::FileUtils::getInstance().setSearchPaths({root});
    const std::string file = absolute(args->file);

    std::unique_ptr<engine::Renderer> renderer =
        engine::Renderer::createHeadless(args->width, args->height);
    if (!renderer) return 3;
    auto& scenes = engine::SceneManager::getInstance();
    scenes.setFrameSize(
        engine::Size(static_cast<float>(args->width), static_cast<float>(args->height)));
    scenes.setFrameRenderer(renderer.get());

    if (!showLayout(file)) return 1;
    scenes.drawFrame(1.f / 60.f);
    if (!renderer->saveFrame(args->out)) {
        std::fprintf(stderr, "trel-layout: could not write %s\n", args->out.c_str());
        return 3;
    }
    scenes.setFrameRenderer(nullptr);
    scenes.reset();
    return 0;
}
