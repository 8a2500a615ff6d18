#pragma once
// What a manifest from the server must show before the catalogue takes it, once the
// publisher's public key ("ContentKey") is configured: a signature of that key over its bytes
// (ContentSignature) and a version (the root's `version` attribute, a number that only grows)
// no lower than the last one taken. The last version taken is kept in a small file of its own
// beside the index file, so a replayed old manifest is refused in later runs too.
//
// Without a key (development) every manifest is taken as it comes: nothing is verified.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ManifestTrust {
public:
    /// `publicKey` as ContentSignature writes it ("" = development); `versionFile` holds the
    /// last version taken.
    ManifestTrust(std::string publicKey, std::string versionFile);

    /// A key is configured: manifests are verified.
    bool verifying() const { return !key.empty(); }

    struct Accepted {
        std::string_view body;  // the signed bytes (the whole text without a key), into the text
        std::optional<uint64_t> version;  // none without a key
    };
    /// The part of `text` to merge, or none with the reason in `reason` (a signature that does
    /// not verify or is missing, no version, a version lower than the last one taken).
    std::optional<Accepted> check(std::string_view text, std::string& reason) const;
    /// After a merge: `version` is the last one taken (no change for none, or a lower one).
    void remember(std::optional<uint64_t> version) const;
    /// The last version taken, none when no manifest was verified on this device yet (or the
    /// file is not a number).
    std::optional<uint64_t> lastAccepted() const;

    /// The root's `version` attribute of a manifest: decimal digits only; none otherwise.
    static std::optional<uint64_t> versionOf(std::string_view manifest);

private:
    std::string key;
    std::string file;
};
