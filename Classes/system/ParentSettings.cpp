/*
 * Reads, checks and writes the parents' settings, with one table of fields driving the conversion
 * between text and members. load() hands the file's text to parse(), which starts from defaults()
 * and passes each KEY=VALUE line to set(); toText() walks the same table for save(). Kind and
 * range are thus checked in set(), whether a value comes from the file or the command line.
 * applyGiven() changes the object it is called on, so it has to follow load() to win over the
 * file, and applySound() has to be called again after a level changes.
 */
#include "Classes/system/ParentSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Classes/system/CfgReader.h"
#include "Classes/system/Config.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace {

constexpr const char* TAG = "ParentSettings";
constexpr const char* FIRST_LINE = "trel-parent-settings 1";
constexpr const char* CACHE_KEY = "MaxCacheSize";
constexpr int32_t MB = 1024 * 1024;

/// One stored setting: a whole number within [low, high], or a flag.
struct Field {
    const char* key;
    // Exactly one of number and flag is set in each table row; it decides whether the text is read
    // as a number or as true/false.
    int32_t ParentSettings::*number;
    bool ParentSettings::*flag;
    // Both ends are allowed values; flag rows carry 0, 0, which set() does not look at.
    int32_t low, high;
};

// A new setting needs a row here to be stored, defaulted and accepted by set(). The rows give the
// order of lines in the file, but reading accepts any order.
const std::vector<Field>& fields() {
    static const std::vector<Field> table = {
        {"MusicVolume", &ParentSettings::musicVolume, nullptr, 0, 100},
        {"MusicMuted", nullptr, &ParentSettings::musicMuted, 0, 0},
        {"EffectsVolume", &ParentSettings::effectsVolume, nullptr, 0, 100},
        {"EffectsMuted", nullptr, &ParentSettings::effectsMuted, 0, 0},
        {"AutoDownloads", nullptr, &ParentSettings::autoDownloads, 0, 0},
        {"TapDownloads", nullptr, &ParentSettings::tapDownloads, 0, 0},
        {CACHE_KEY, &ParentSettings::maxCacheSize, nullptr, 50 * MB, 1024 * MB},
    };
    return table;
}

const Field* findField(const std::string& key) {
    for (const Field& field : fields())
        if (key == field.key) return &field;
    return nullptr;
}

// The 18-character cap keeps the value inside a long long, which holds any 18-digit number. The
// test of end refuses trailing text such as "80%", and the first character is tested because
// strtoll would skip a leading space.
bool readNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && text[0] != ' ';
}

}  // namespace

const std::vector<int32_t>& ParentSettings::cacheChoices() {
    static const std::vector<int32_t> choices = {50 * MB, 100 * MB, 200 * MB, 500 * MB, 1024 * MB};
    return choices;
}

float ParentSettings::musicLevel() const {
    return musicMuted ? 0.f : musicVolume / 100.f;
}
float ParentSettings::effectsLevel() const {
    return effectsMuted ? 0.f : effectsVolume / 100.f;
}

std::string ParentSettings::storedFile() {
    return engine::FileUtils::getInstance().getWritablePath() + kFileName;
}

ParentSettings ParentSettings::defaults() {
    ParentSettings settings;
    const CfgReader& config = Config::getInstance()->getReader();
    for (const Field& field : fields()) {
        if (field.key == std::string(CACHE_KEY)) continue;  // the deployment's own limit
        // Goes through set() so that a configured number is clamped like a stored one; without an
        // entry the member keeps its initial value.
        if (field.number && config.hasInt(field.key))
            settings.set(field.key, std::to_string(config.getInt(field.key)));
        if (field.flag && config.hasBool(field.key))
            settings.*field.flag = config.getBool(field.key);
    }
    return settings;
}

bool ParentSettings::isKey(const std::string& key) {
    return findField(key) != nullptr;
}

std::string ParentSettings::set(const std::string& key, const std::string& value) {
    const Field* field = findField(key);
    if (!field) return "unknown setting " + key;
    if (field->flag) {
        if (value != "true" && value != "false")
            return key + " takes true or false, not \"" + value + "\"";
        this->*field->flag = value == "true";
        return "";
    }
    long long number = 0;
    if (!readNumber(value, number)) return key + " takes a whole number, not \"" + value + "\"";
    // Clamped while still 64 bits wide, so the cast below loses nothing: MusicVolume=250 becomes
    // 100, and MaxCacheSize=1 becomes 50 MB, that is 52428800.
    const long long clamped = std::clamp<long long>(number, field->low, field->high);
    if (clamped != number)
        ENGINE_LOGW(TAG, "%s=%s is out of range (%d..%d); %lld is used", key.c_str(), value.c_str(),
                    field->low, field->high, clamped);
    this->*field->number = static_cast<int32_t>(clamped);
    return "";
}

void ParentSettings::applyGiven(const std::vector<std::pair<std::string, std::string>>& given) {
    for (const auto& [key, value] : given) {
        // A cache limit given for one run must not pass for the parents' choice. Keys outside the
        // table are passed over without a log line.
        if (key == CACHE_KEY || !isKey(key)) continue;
        if (const std::string problem = set(key, value); !problem.empty())
            ENGINE_LOGW(TAG, "--set %s=%s: %s", key.c_str(), value.c_str(), problem.c_str());
    }
}

bool ParentSettings::parse(const std::string& text, const std::string& source,
                           ParentSettings& out) {
    // Filled apart from out, which is assigned only once the whole text is accepted or found
    // damaged; keys the text lacks keep their defaults.
    ParentSettings read = defaults();
    std::istringstream in(text);
    std::string line;
    const auto damaged = [&](const std::string& why) {
        ENGINE_LOGW(TAG, "%s is damaged (%s); the defaults are used", source.c_str(), why.c_str());
        out = defaults();
        return false;
    };
    if (!std::getline(in, line) || line != FIRST_LINE) return damaged("not a settings file");
    // Starts at 2 because the format line is already consumed, so the log counts lines as an
    // editor does.
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        // The split is at the first '='. A repeated key is set again, so its last line wins.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return damaged("line " + std::to_string(number) + " is not KEY=VALUE");
        if (const std::string problem = read.set(line.substr(0, equals), line.substr(equals + 1));
            !problem.empty())
            return damaged("line " + std::to_string(number) + ": " + problem);
    }
    out = read;
    return true;
}

ParentSettings ParentSettings::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ENGINE_LOGI(TAG, "no settings stored yet (%s); the defaults are used", path.c_str());
        return defaults();
    }
    // The file is a few hundred bytes; anything far larger is not ours.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    ParentSettings settings;
    // A file of exactly 4096 bytes also fills the buffer and is accepted; the peek tells it from a
    // longer one.
    if (in.gcount() == 4096 && in.peek() != EOF) {
        ENGINE_LOGW(TAG, "%s is damaged (too long); the defaults are used", path.c_str());
        return defaults();
    }
    // The answer can be dropped, as parse() fills settings with the defaults when it fails.
    parse(text, path, settings);
    return settings;
}

std::string ParentSettings::toText() const {
    std::string text = std::string(FIRST_LINE) + "\n";
    for (const Field& field : fields()) {
        // 0 stands for "not chosen" and must stay out of the file: read back, it would be clamped
        // to 50 MB and become a choice.
        if (field.number == &ParentSettings::maxCacheSize && maxCacheSize == 0) continue;
        text += std::string(field.key) + "=" +
                (field.flag ? (this->*field.flag ? "true" : "false")
                            : std::to_string(this->*field.number)) +
                "\n";
    }
    return text;
}

bool ParentSettings::save(const std::string& path) const {
    const std::string temporary = path + ".tmp";
    const std::string text = toText();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Synced before the rename, so that the final name is not given to contents still waiting in
    // the system's buffers.
    if (file != nullptr) written = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && written;
    // fclose comes first in the condition so that the file is closed even when an earlier step
    // failed.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    // The temporary file lies in the same directory, so the rename stays within it and replaces
    // the old file in one step.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ENGINE_LOGW(TAG, "cannot write %s; the settings stay as they were stored", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void ParentSettings::applySound() const {
    auto& audio = engine::AudioEngine::getInstance();
    audio.setMusicLevel(musicLevel());
    audio.setEffectsLevel(effectsLevel());
}
