#pragma once
// The program's command line: the options (the same for the window and the headless host),
// their parsing, the help text, and what they mean for files: the asset roots, the writable
// directory and the `--set` overrides of the deployment settings.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct Options {
    std::string assets;  // absolute once parsed; empty: the installed or built assets
    std::string data;    // absolute once parsed; empty: the user's data directory
    std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
    bool offline = false;
    int width = 1024;  // frame size in pixels
    int height = 768;
    std::optional<long> seed;
    std::string analytics;
    std::string player;
    bool headless = false;
    bool fullscreen = false;  // --fullscreen: the window fills the screen (F11 toggles it)
    std::string script;
    std::string audio;     // --audio: "sdl", "virtual", or empty for the host's own choice
    bool help = false;     // --help: print helpText() and run nothing
    bool version = false;  // --version: print versionText() and run nothing
};

/// The largest frame side --size accepts (a frame of 8192 × 8192 is 256 MB of pixels); the
/// renderer's own largest texture may be smaller (checkSize once it is known).
constexpr int kMaxFrameSide = 8192;

/// A bad command line; the message names the option (the entry adds a pointer to --help).
struct UsageError {
    std::string message;
};

/// Reads argv[1..argc). Paths given to --assets and --data are made absolute against the
/// current directory, so the engine never resolves a relative root against another one.
/// Throws UsageError for an unknown option, a missing or malformed value, a --size side above
/// kMaxFrameSide, or --script without --headless.
Options parseOptions(int argc, char** argv);

/// Throws UsageError naming the size and `bound` (what sets the limit) when a side exceeds
/// `largestSide` pixels.
void checkSize(int width, int height, int largestSide, const char* bound);

/// "trel VERSION" and a newline.
std::string versionText();

/// Every option, then every script command: the headless host's own and the app's.
std::string helpText();

/// The asset roots: --assets, else the installed assets beside the program, else the build's
/// own (the packaged assets, then the bundles the build packed).
std::vector<std::string> assetRoots(const Options& options);

/// The writable directory: --data, else xdg::dataHome() + "/trel". Throws UsageError when
/// there is neither --data nor a home directory.
std::string dataDir(const Options& options);

/// The window's icon: the installed 256-pixel one beside the program, else the source tree's.
std::string windowIcon();

/// The user's settings file: $XDG_CONFIG_HOME/trel/config.xml (else ~/.config/trel/...), in
/// commons/config.xml's format; "" without a home. It need not exist.
std::string userSettingsFile();

/// The content site installed beside the program (../share/trel/site, with its bundles.xml),
/// or "" when there is none (the build tree).
std::string installedSite();

/// The settings: a copy of commons/config.xml in `dir`/commons/ (which goes in front of the
/// asset roots) with, appended in this order (a later entry of an id replaces the earlier),
/// BundlesSite as the installed site's file:// address when there is one, the entries of the
/// user's settings file, and each --set. The copy an earlier run left is removed first, with
/// its folders when they are left empty (nothing else in `dir` is touched); with nothing to add
/// no copy is made. Every entry is checked against commons/config.xml's own: the id must be one of its
/// settings (case included), the value of its kind (an address for a string entry whose
/// packaged value is one). A bad --set throws UsageError; a bad file, or a missing
/// commons/config.xml, std::runtime_error with one line "trel: FILE:LINE: ..." naming the key,
/// the value and what it takes. Throws std::runtime_error when the copy cannot be written.
/// Returns the BundlesSite now in effect.
std::string applySettings(const Options& options, const std::string& dir);

}  // namespace cli
