/*
 * Works out the user's directories from the environment, falling back to fixed folders under the
 * home directory. Nothing is cached, so each call sees the current values. An empty string means
 * "no answer" and sends the caller on to its next source.
 */
#include "Classes/platform/desktop/XdgDirectories.h"

#include <cstdlib>
#include <fstream>

namespace xdg {

namespace {

// Relative values are ignored, as the base directory rules ask.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string home() {
    return absoluteVariable("HOME");
}

std::string underHome(const char* rest) {
    const std::string h = home();
    return h.empty() ? std::string() : h + rest;
}

// user-dirs.dirs holds shell assignments such as XDG_PICTURES_DIR="$HOME/Bilder"; only an
// absolute path or one starting with $HOME/ is meaningful there.
std::string fromUserDirsFile(const std::string& key) {
    const std::string config = configHome();
    if (config.empty()) return "";
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string prefix = key + "=\"";
    for (std::string line; std::getline(file, line);) {
        // The size test makes sure the closing quote is not the opening one that ends the prefix.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME/", 0) == 0) {
            if (home().empty()) return "";
            // Dropping the five characters of "$HOME" keeps the slash: with the home "/home/u",
            // "$HOME/Bilder" becomes "/home/u/Bilder".
            value = home() + value.substr(5);
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // The first well-formed line decides, even when its value is unusable; picturesDir then
        // falls back to the home directory.
        return value.size() > 1 && value[0] == '/' ? value : std::string();
    }
    return "";
}

}  // namespace

std::string configHome() {
    const std::string config = absoluteVariable("XDG_CONFIG_HOME");
    return config.empty() ? underHome("/.config") : config;
}

std::string dataHome() {
    const std::string data = absoluteVariable("XDG_DATA_HOME");
    return data.empty() ? underHome("/.local/share") : data;
}

std::string picturesDir() {
    if (std::string pictures = absoluteVariable("XDG_PICTURES_DIR"); !pictures.empty())
        return pictures;
    if (std::string pictures = fromUserDirsFile("XDG_PICTURES_DIR"); !pictures.empty())
        return pictures;
    return underHome("/Pictures");
}

}  // namespace xdg
