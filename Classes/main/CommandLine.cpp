/*
 * Turns the command line into an Options value, then into asset roots, a writable directory and a
 * configuration file with overrides. parseOptions checks only the form of the arguments; whether a
 * --set key exists and its value fits is decided in applySettings, which needs the packaged
 * configuration for that. The asset roots must already be search paths of engine::FileUtils when
 * applySettings runs, because it looks the packaged file up there and afterwards puts its own
 * directory in front. Mistakes on the command line surface as UsageError, bad files as
 * std::runtime_error.
 */
#include "Classes/main/CommandLine.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "Classes/main/ScriptCommands.h"
#include "Classes/platform/desktop/XdgDirectories.h"
#include "Classes/system/Config.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// helpText prints this text as it stands, and nothing ties it to the option chain in parseOptions,
// so a new option has to be added in both places.
constexpr const char* USAGE = R"(Usage: trel [options]
  --assets DIR       packaged assets (default: the installed or built ones)
  --data DIR         writable directory (default: $XDG_DATA_HOME/trel or ~/.local/share/trel)
  --set KEY=VALUE    overrides an entry of commons/config.xml (repeatable)
  --offline          run as if there were no network
  --size WxH         frame size in pixels (default 1024x768)
  --seed N           seeds every random source, so a scripted run is reproducible
  --analytics FILE   analytics log (default: analytics.jsonl in the writable directory)
  --player CMD       play videos in this external player instead of in the app
  --fullscreen       the window fills the screen (F11 switches back and forth)
  --headless         no window: virtual clock, silent audio, scripted input
  --audio sdl|virtual  real sound (SDL2_mixer; a headless run is then paced to real time) or
                     silent recorded sound (default: sdl in a window, virtual headless)
  --script FILE      headless script (its commands are below)
  --version          the program's version
  --help             this text

Settings: commons/config.xml among the assets, then the user's settings file
$XDG_CONFIG_HOME/trel/config.xml (else ~/.config/trel/config.xml; the same format, e.g.
<config><string id="BundlesSite" value="https://example.org/site"/></config>), then each
--set. An installed trel reads its bundles from the site installed beside it (file://).
)";

void parseSize(const std::string& text, int& width, int& height) {
    int consumed = 0;
    // %n stores how many characters were read and does not count in sscanf's result, so 2 still
    // means both numbers were found. Comparing it with the length refuses trailing text:
    // "800x600px" gives 2 numbers but consumes 7 of 9 characters.
    if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &consumed) != 2 ||
        consumed != static_cast<int>(text.size()) || width <= 0 || height <= 0)
        throw UsageError{"--size needs WxH in pixels, got \"" + text + "\""};
    // Reached only with two positive sides, so just the upper limit is left to test: 8192x8192
    // passes, 8193x600 throws.
    checkSize(width, height, kMaxFrameSide, "the largest frame trel makes");
}

std::string absolute(const std::string& path) {
    std::error_code error;
    // The path need not exist. lexically_normal works on the text alone, so from /home/u the
    // argument "../data" becomes "/home/data" without a look at the disk.
    const fs::path made = fs::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

std::string executableDir() {
    std::error_code error;
    // On Linux this link names the running binary, so the result depends neither on the current
    // directory nor on how the program was started. The empty string means the link could not be
    // read.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

// A repeated option overwrites its earlier value, except --set, whose pairs pile up in order so
// that applySettings can let the last one win.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Captures i by reference: taking a value also moves the loop past it. It must therefore
        // be called exactly once per option that has a value, and the next argument is taken
        // whatever it looks like.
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
            // Only the first '=' splits, so "A=b=c" is key "A" with value "b=c". "A=" passes with
            // an empty value, while "=b" is refused for its missing key.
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
            // strtol stops at the first character it can't use, so "12x" leaves end at 'x'. Empty
            // text needs its own test, since end then already points at the terminator.
            if (seed.empty() || *end != '\0') throw UsageError{"--seed needs a number, got \"" + seed + "\""};
            options.seed = number;
        } else if (option == "--analytics") {
            options.analytics = value();
        } else if (option == "--player") {
            options.player = value();
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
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
    // Tested after the loop so that --script and --headless may come in either order. With --help
    // or --version nothing is run, so the combination doesn't matter there.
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
    // The configuration file marks a real installation; a folder without it falls through to the
    // build's own directories.
    if (fs::exists(installed / "commons" / "config.xml", error))
        return {installed.lexically_normal().string()};
    std::vector<std::string> roots;
    const std::string built = TREL_BUILD_ASSETS_DIRS;
    // Splits a colon-separated list and drops empty pieces. For "/a::/b" start goes 0, 3, 4: it
    // adds "/a", skips the empty piece, adds "/b", then start becomes 7, past the length of 6, and
    // the loop ends. std::min turns find's npos into the length, which makes the last piece end
    // correctly.
    for (size_t start = 0; start <= built.size();) {
        const size_t end = std::min(built.find(':', start), built.size());
        if (end > start) roots.push_back(built.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

std::string dataDir(const Options& options) {
    // An explicit --data is returned before the home directory is looked up, so the program can
    // run without HOME. The directory is not created here.
    if (!options.data.empty()) return options.data;
    const std::string home = xdg::dataHome();
    if (home.empty())
        throw UsageError{
            "no home directory (HOME is unset): give the writable directory with --data DIR"};
    return home + "/trel";
}

namespace {

// Whether `typed` is `name` with other letter cases and at most two letters added, dropped or
// changed (Levenshtein distance over the lower-case letters).
bool looksLike(const std::string& name, const std::string& typed) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    // One row of the distance table is enough: after round i, row[j] is the number of edits
    // between the first i letters of name and the first j of typed. Row 0 is j, the cost of adding
    // j letters.
    std::vector<size_t> row(typed.size() + 1);
    for (size_t j = 0; j <= typed.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= name.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= typed.size(); ++j) {
            // Kept before row[j] is overwritten, because the next column needs the previous
            // round's value as its diagonal.
            const size_t above = row[j];
            const bool same = lower(static_cast<unsigned char>(name[i - 1])) ==
                              lower(static_cast<unsigned char>(typed[j - 1]));
            // The cheapest of dropping a letter, adding one, or keeping or changing one. "Offline"
            // against "oflin" ends at 2 (one f and the e are missing) and still counts as alike;
            // "ofli" ends at 3 and does not.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[typed.size()] <= 2;
}

// The settings the packaged configuration has: the kind each one takes, by id.
struct KnownSettings {
    // Filled by applySettings from the packaged file before any check runs. The map is sorted by
    // id, which also orders the list in the error message.
    std::map<std::string, std::string> kinds;

    // "" when `key` is a setting, else why not: the setting of another case it may have meant,
    // or the list of them all.
    std::string unknown(const std::string& key) const {
        if (kinds.count(key)) return "";
        // Suggests the first id in map order that is close enough, not necessarily the closest
        // one.
        for (const auto& [id, kind] : kinds)
            if (looksLike(id, key))
                return "there is no setting " + key + "; did you mean " + id + "?";
        std::string names;
        for (const auto& [id, kind] : kinds) names += (names.empty() ? "" : ", ") + id;
        return "there is no setting " + key + " (the settings: " + names + ")";
    }
};

// An entry's element name for a setting of `kind` ("address" is a string entry).
const char* elementOf(const std::string& kind) {
    // The pointer may point into `kind`, so it is valid only as long as that string lives; callers
    // pass strings held in KnownSettings::kinds.
    return kind == "address" ? "string" : kind.c_str();
}

// A line of 0 means the problem has no single place in the file, and the number is then left out
// of the message.
std::runtime_error fileError(const std::string& file, int line, const std::string& problem) {
    return std::runtime_error("trel: " + file + (line > 0 ? ":" + std::to_string(line) : "") +
                              ": " + problem);
}

// Reads a configuration document (commons/config.xml's format) from `file`; a file that is
// not one is refused with its line.
void readDocument(tinyxml2::XMLDocument& document, const std::string& file,
                  const std::string& text) {
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw fileError(file, document.ErrorLineNum(),
                        std::string("Invalid xml (") + document.ErrorName() + ")");
    // checkedEntries and applySettings dereference the config element without a test, so each
    // document has to pass through here first.
    if (!document.FirstChildElement("config")) throw fileError(file, 0, "'config' tag not found");
}

// Every entry of a settings file, checked: its id is a setting, its element the setting's
// kind and its value of that kind. The packaged file itself is checked against its own kinds.
std::vector<std::pair<std::string, std::string>> checkedEntries(
    const tinyxml2::XMLDocument& document, const std::string& file, const KnownSettings& known) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto* entry = document.FirstChildElement("config")->FirstChildElement(); entry;
         entry = entry->NextSiblingElement()) {
        const int line = entry->GetLineNum();
        const char* id = entry->Attribute("id");
        const char* value = entry->Attribute("value");
        const std::string element = entry->Name();
        if (!id || !value) throw fileError(file, line, "<" + element + "> needs an id and a value");
        // Must come before kinds.at(id) below, which would throw std::out_of_range for an unknown
        // id instead of this message.
        if (const std::string problem = known.unknown(id); !problem.empty())
            throw fileError(file, line, problem);
        const std::string& kind = known.kinds.at(id);
        if (element != elementOf(kind))
            throw fileError(file, line,
                            "<" + element + " id=\"" + id + "\">: " + id + " is an <" +
                                elementOf(kind) + "> entry");
        if (const std::string wanted = Config::expected(kind, value); !wanted.empty())
            throw fileError(file, line,
                            std::string(id) + "=\"" + value + "\": " + id + " takes " + wanted);
        // An entry limited to a platform is checked like the others but not returned, so it
        // neither counts for the site nor gets copied from the user's file.
        if (!entry->Attribute("platform")) entries.emplace_back(id, value);
    }
    return entries;
}

}  // namespace

std::string windowIcon() {
    const fs::path installed =
        (fs::path(executableDir()) / TREL_INSTALL_ICON_REL).lexically_normal();
    std::error_code error;
    return fs::exists(installed, error) ? installed.string() : std::string(TREL_BUILD_ICON);
}

std::string userSettingsFile() {
    const std::string config = xdg::configHome();
    // Gives the path without testing that the file exists; applySettings does that before reading
    // it.
    return config.empty() ? std::string() : config + "/trel/config.xml";
}

std::string installedSite() {
    const fs::path site = (fs::path(executableDir()) / TREL_INSTALL_SITE_REL).lexically_normal();
    std::error_code error;
    return fs::exists(site / "bundles.xml", error) ? site.string() : std::string();
}

std::string applySettings(const Options& options, const std::string& dir) {
    // What an earlier run wrote goes, and nothing else: the copy, then its folders when that
    // leaves them empty (a user's file beside it stays, and keeps them).
    std::error_code ignored;
    fs::remove(fs::path(dir) / "commons" / "config.xml", ignored);
    // fs::remove deletes a directory only when it is empty and otherwise just reports an error,
    // which is ignored. The order goes from the inside out, since dir can only be empty once
    // commons is gone. Doing this before the lookup below also keeps an old copy from being taken
    // for the packaged file if dir is already a search path.
    fs::remove(fs::path(dir) / "commons", ignored);
    fs::remove(dir, ignored);

    auto& files = engine::FileUtils::getInstance();
    const std::string packaged = files.fullPathForFilename(Config::kFile);
    if (packaged.empty()) {
        std::string roots;
        for (std::string root : files.getSearchPaths()) {
            // Trims the trailing slash for the message only; the size test leaves a lone "/" as it
            // is.
            if (root.size() > 1 && root.back() == '/') root.pop_back();
            roots += (roots.empty() ? "" : ", ") + root;
        }
        throw std::runtime_error(std::string("trel: File ") + Config::kFile +
                                 " not found (looked in " + roots +
                                 "; give the assets with --assets DIR)");
    }
    tinyxml2::XMLDocument document;
    readDocument(document, packaged, files.getStringFromFile(packaged));
    KnownSettings known;
    // The first entry of an id fixes its kind. Later entries of the same id, such as those for
    // other platforms, are then held to that kind by checkedEntries. An entry without an id is
    // passed over here and refused there.
    for (auto* entry = document.FirstChildElement("config")->FirstChildElement(); entry;
         entry = entry->NextSiblingElement())
        if (const char* id = entry->Attribute("id"); id && !known.kinds.count(id))
            known.kinds[id] = Config::settingKind(
                entry->Name(), entry->Attribute("value") ? entry->Attribute("value") : "");
    std::string site;
    // This call also validates the packaged file itself. The last BundlesSite without a platform
    // becomes the starting value.
    for (const auto& [key, value] : checkedEntries(document, packaged, known))
        if (key == "BundlesSite") site = value;

    // Later entries replace earlier ones: the installed site, the user's file, the command line.
    std::vector<std::pair<std::string, std::string>> settings;
    // Skipped when the packaged file has no BundlesSite, because every key in settings must be in
    // known.kinds for the at() call further down.
    if (const std::string installed = installedSite();
        !installed.empty() && known.kinds.count("BundlesSite"))
        settings.emplace_back("BundlesSite", "file://" + installed);
    if (const std::string user = userSettingsFile(); !user.empty() && fs::exists(user, ignored)) {
        const std::string text = files.getStringFromFile(user);
        tinyxml2::XMLDocument userDocument;
        readDocument(userDocument, user, text);
        for (auto& entry : checkedEntries(userDocument, user, known))
            settings.push_back(std::move(entry));
    }
    for (const auto& [key, value] : options.settings) {
        // The same checks as for a file entry, but they end in UsageError, since the mistake is on
        // the command line. The key is tested first so that at(key) can't fail.
        if (const std::string problem = known.unknown(key); !problem.empty())
            throw UsageError{"--set " + key + "=" + value + ": " + problem};
        if (const std::string problem = Config::checkSetting(known.kinds.at(key), key, value);
            !problem.empty())
            throw UsageError{problem};
        settings.emplace_back(key, value);
    }
    // The last match wins: with an installed site, a user's entry and a --set for BundlesSite, the
    // --set value is returned.
    for (const auto& [key, value] : settings)
        if (key == "BundlesSite") site = value;
    // Without overrides no file is written and dir is not made a search path here, so the packaged
    // file is read directly.
    if (settings.empty()) return site;

    tinyxml2::XMLElement* config = document.FirstChildElement("config");
    for (const auto& [key, value] : settings) {
        // The document owns the new element. Packaged entries stay where they are and the
        // overrides follow them, so an id can occur several times and its last entry is the one
        // meant to count.
        tinyxml2::XMLElement* entry = document.NewElement(elementOf(known.kinds.at(key)));
        entry->SetAttribute("id", key.c_str());
        entry->SetAttribute("value", value.c_str());
        config->InsertEndChild(entry);
    }
    std::error_code error;
    fs::create_directories(fs::path(dir) / "commons", error);
    const std::string file = dir + "/commons/config.xml";
    // A failure to create the folder is tested first, so SaveFile runs only when the folder is
    // there. Only the folder error has a system message to add.
    if (error || document.SaveFile(file.c_str()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("trel: cannot write the settings into " + dir +
                                 (error ? " (" + error.message() + ")" : std::string()));
    // Comes last, once the copy is completely written: from here on a lookup of the configuration
    // finds the copy before the packaged file, so the configuration must be loaded after this call
    // for the overrides to count.
    files.addSearchPath(dir, true);
    return site;
}

}  // namespace cli
