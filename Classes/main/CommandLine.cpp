#include "Classes/main/CommandLine.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Classes/main/ScriptCommands.h"
#include "Classes/platform/desktop/XdgDirectories.h"
#include "Classes/system/Config.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE = R"(Usage: trel [options]
  --assets DIR       packaged assets (default: the installed or built ones)
  --data DIR         writable directory (default: $XDG_DATA_HOME/trel or ~/.local/share/trel)
  --set KEY=VALUE    overrides an entry of commons/config.xml (repeatable)
  --offline          run as if there were no network
  --size WxH         frame size in pixels (default 1024x768)
  --seed N           seeds every random source, so a scripted run is reproducible
  --analytics FILE   analytics log (default: analytics.jsonl in the writable directory)
  --player CMD       play videos in this external player instead of in the app
  --headless         no window: virtual clock, silent audio, scripted input
  --audio sdl|virtual  real sound (SDL2_mixer; a headless run is then paced to real time) or
                     silent recorded sound (default: sdl in a window, virtual headless)
  --script FILE      headless script (its commands are below)
  --version          the program's version
  --help             this text
)";

void parseSize(const std::string& text, int& width, int& height) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &consumed) != 2 ||
        consumed != static_cast<int>(text.size()) || width <= 0 || height <= 0)
        throw UsageError{"--size needs WxH in pixels, got \"" + text + "\""};
    checkSize(width, height, kMaxFrameSide, "the largest frame trel makes");
}

std::string absolute(const std::string& path) {
    std::error_code error;
    const fs::path made = fs::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

std::string executableDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{option + " needs a value"};
            return argv[++i];
        };
        if (option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--assets") {
            options.assets = absolute(value());
        } else if (option == "--data") {
            options.data = absolute(value());
        } else if (option == "--set") {
            const std::string setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{"--set needs KEY=VALUE, got \"" + setting + "\""};
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (option == "--offline") {
            options.offline = true;
        } else if (option == "--size") {
            parseSize(value(), options.width, options.height);
        } else if (option == "--seed") {
            const std::string seed = value();
            char* end = nullptr;
            const long number = std::strtol(seed.c_str(), &end, 10);
            if (seed.empty() || *end != '\0') throw UsageError{"--seed needs a number, got \"" + seed + "\""};
            options.seed = number;
        } else if (option == "--analytics") {
            options.analytics = value();
        } else if (option == "--player") {
            options.player = value();
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--script") {
            options.script = value();
        } else if (option == "--audio") {
            options.audio = value();
            if (options.audio != "sdl" && options.audio != "virtual")
                throw UsageError{"--audio needs sdl or virtual, got \"" + options.audio + "\""};
        } else {
            throw UsageError{"unknown option " + option};
        }
    }
    if (!options.help && !options.version && !options.script.empty() && !options.headless)
        throw UsageError{"--script needs --headless"};
    return options;
}

void checkSize(int width, int height, int largestSide, const char* bound) {
    if (width > largestSide || height > largestSide)
        throw UsageError{"--size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is too large: each side may be at most " + std::to_string(largestSide) +
                         " pixels (" + bound + ")"};
}

std::string versionText() {
    return std::string("trel ") + TREL_VERSION + "\n";
}

std::string helpText() {
    return std::string(USAGE) + "\n" + engine::HeadlessHost::scriptHelp() +
           "The app's own commands:\n" + script::appCommandsHelp();
}

std::vector<std::string> assetRoots(const Options& options) {
    if (!options.assets.empty()) return {options.assets};
    const fs::path installed = fs::path(executableDir()) / TREL_INSTALL_ASSETS_REL;
    std::error_code error;
    if (fs::exists(installed / "commons" / "config.xml", error))
        return {installed.lexically_normal().string()};
    std::vector<std::string> roots;
    const std::string built = TREL_BUILD_ASSETS_DIRS;
    for (size_t start = 0; start <= built.size();) {
        const size_t end = std::min(built.find(':', start), built.size());
        if (end > start) roots.push_back(built.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

std::string dataDir(const Options& options) {
    if (!options.data.empty()) return options.data;
    const std::string home = xdg::dataHome();
    if (home.empty())
        throw UsageError{
            "no home directory (HOME is unset): give the writable directory with --data DIR"};
    return home + "/trel";
}

void applySettings(const Options& options, const std::string& dir) {
    // What an earlier run wrote goes, and nothing else: the copy, then its folders when that
    // leaves them empty (a user's file beside it stays, and keeps them).
    std::error_code ignored;
    fs::remove(fs::path(dir) / "commons" / "config.xml", ignored);
    fs::remove(fs::path(dir) / "commons", ignored);
    fs::remove(dir, ignored);
    if (options.settings.empty()) return;

    auto& files = engine::FileUtils::getInstance();
    tinyxml2::XMLDocument document;
    const std::string text = files.getStringFromFile("commons/config.xml");
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("Invalid xml");
    tinyxml2::XMLElement* config = document.FirstChildElement("config");
    if (!config) throw std::runtime_error("'config' tag not found");
    for (const auto& [key, value] : options.settings) {
        std::string kind = "string";
        for (auto* entry = config->FirstChildElement(); entry; entry = entry->NextSiblingElement())
            if (const char* id = entry->Attribute("id"); id && key == id) kind = entry->Name();
        if (const std::string problem = Config::checkSetting(kind, key, value); !problem.empty())
            throw UsageError{problem};
        tinyxml2::XMLElement* entry = document.NewElement(kind.c_str());
        entry->SetAttribute("id", key.c_str());
        entry->SetAttribute("value", value.c_str());
        config->InsertEndChild(entry);
    }
    std::error_code error;
    fs::create_directories(fs::path(dir) / "commons", error);
    const std::string file = dir + "/commons/config.xml";
    if (error || document.SaveFile(file.c_str()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("trel: cannot write the settings for --set into " + dir +
                                 (error ? " (" + error.message() + ")" : std::string()));
    files.addSearchPath(dir, true);
}

}  // namespace cli
