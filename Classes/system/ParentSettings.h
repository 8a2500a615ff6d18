#pragma once
// What the parents chose behind the gate: the sound levels, the downloads and the cache limit.
//
// Stored in one small text file in the writable directory, kFileName: a first line naming the
// format, then one KEY=VALUE line per setting, e.g.
//     trel-parent-settings 1
//     MusicVolume=80
//     MusicMuted=false
//     EffectsVolume=100
//     EffectsMuted=false
//     AutoDownloads=true
//     TapDownloads=true
//     MaxCacheSize=524288000        (only once the parents chose a limit)
// The file is written whole into a temporary file that is then renamed over it, so a run that
// ends half-way leaves the old file. A missing or damaged file (another first line, a line
// that is not KEY=VALUE of a known key, a value of the wrong kind) gives the defaults and one
// log line; a value out of range is clamped, with a log line.
//
// Each key is also an entry of commons/config.xml: there it is the default of a fresh device
// (the initial values below stand in where the entry is absent), and `--set KEY=VALUE` gives
// the value for one run, over the file (tests use it). "MaxCacheSize" is the exception: given
// with --set it is the deployment's limit, as before; the parents' choice is only what the
// settings screen stored.
//
// Plain data; main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct ParentSettings {
    static constexpr const char* kFileName = "parents.settings";

    int musicVolume = 100;  // percent, 0..100
    bool musicMuted = false;
    int effectsVolume = 100;  // percent, 0..100
    bool effectsMuted = false;
    /// Downloads the app makes by itself (bundles marked to come ahead, the next pending one).
    bool autoDownloads = true;
    /// A child's tap on a story or clip that is not on the device downloads it.
    bool tapDownloads = true;
    /// The cache limit in bytes the parents chose (one of cacheChoices()); 0 until they chose,
    /// and the deployment's limit applies.
    int32_t maxCacheSize = 0;

    /// The limits offered on the settings screen, in bytes, ascending (50 MB .. 1 GB); a stored
    /// limit is clamped to the first and last.
    static const std::vector<int32_t>& cacheChoices();

    /// The level heard beneath every screen's own volume: 0 when muted, else volume / 100.
    float musicLevel() const;
    float effectsLevel() const;

    /// The writable directory's kFileName.
    static std::string storedFile();
    /// The defaults of a fresh device: the configuration's entries, where it has them.
    static ParentSettings defaults();
    /// The settings stored at `path`; the defaults when it is missing or damaged (one log line).
    static ParentSettings load(const std::string& path);
    /// Reads settings from the file's text; false when it is damaged (the result is then the
    /// defaults). `source` names the text in log lines.
    static bool parse(const std::string& text, const std::string& source, ParentSettings& out);

    /// True for the keys stored in the file.
    static bool isKey(const std::string& key);
    /// Sets one setting from its text; a value out of range is clamped (one log line). Answers
    /// "" or what is wrong (an unknown key, a value of the wrong kind), and then changes nothing.
    std::string set(const std::string& key, const std::string& value);
    /// Applies `--set` pairs of the command line: every known key but "MaxCacheSize"; a pair
    /// that cannot be applied is logged and skipped.
    void applyGiven(const std::vector<std::pair<std::string, std::string>>& given);

    /// The file's text.
    std::string toText() const;
    /// Writes the file atomically (temporary file, then rename); false (and one log line) when
    /// it could not be written, and the old file stays.
    bool save(const std::string& path) const;

    /// Sets the audio engine's music and effects levels from these settings.
    void applySound() const;

    bool operator==(const ParentSettings&) const = default;
};
