#pragma once
// The app's deployment settings: one CfgReader over "commons/config.xml" among the assets,
// read on the first look-up (on the main thread, before any worker exists) and kept until the
// app's context ends (AppContext calls reset() once every worker is joined; the next look-up
// reads the file again). Look-ups only read, so any thread may call them. No defaults: an
// absent key, or one of another kind, raises CfgReader's error.
//
// Keys the app reads: "BundlesSite", "ZipPassword", "MaxCacheSize", "MaxDownloadTimeMs",
// "TrackingSceneId", "TrackingVideoId", "TrackingClipId", "TrackingInvalidId",
// "VideoFailMessage", "TrelGalaUrl".

#include <memory>
#include <string>

#include "engine/base/Types.h"

class CfgReader;

class Config {
public:
    static constexpr const char* kFile = "commons/config.xml";

    /// The one instance (the deployment settings are the app's, read by screens and workers
    /// alike); created over kFile on the first call after start or reset().
    static Config* getInstance();
    /// Forgets the instance (main thread; no other thread may be reading it).
    static void reset();

    static std::string getString(const std::string& key);
    static int32_t getInt(const std::string& key);
    static float getFloat(const std::string& key);
    static engine::Vec2 getPoint(const std::string& key);

    /// What a setting of kind `kind` takes ("a whole number", "a number", "true or false", "a
    /// point X,Y", "an address such as https://host/path"), or "" when `value` is a whole value
    /// of that kind. Kinds are the entries' element names ("string", "int", "float", "bool",
    /// "point") and "address" (see settingKind); a string takes anything.
    static std::string expected(const std::string& kind, const std::string& value);

    /// The kind a setting takes: the element name of its entry in kFile, or "address" for a
    /// string entry whose value there is an address (letters, "://", more).
    static std::string settingKind(const std::string& element, const std::string& packagedValue);

    /// Checks a value given on our own command line (--set KEY=VALUE) for a setting of kind
    /// `kind`: "" when it is one, else "--set KEY=VALUE: KEY takes ...".
    static std::string checkSetting(const std::string& kind, const std::string& key,
                                    const std::string& value);

    /// A reader over `file` of the app's assets (no bundle).
    explicit Config(const std::string& file);
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    const CfgReader& getReader() const { return *reader; }

private:
    std::unique_ptr<CfgReader> reader;
    static std::unique_ptr<Config> instance;
};
