/*
 * Decides whether a manifest's text may be merged, and keeps the highest merged version in a file
 * so that the decision carries over to later runs. check compares against that file but never
 * writes it; the caller passes the accepted version to remember once the merge has succeeded, so a
 * manifest that failed to merge can be offered again. Both the attribute and the stored file go
 * through parseVersion, so they follow the same number format.
 */
#include "Classes/bundles/ManifestTrust.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/ContentSignature.h"

namespace {

// Decimal digits only, at most what fits 64 bits.
std::optional<uint64_t> parseVersion(const char* text) {
    // The largest 19-digit number, 9999999999999999999, still fits 64 bits; leading zeros count
    // towards the length.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 19) return std::nullopt;
    // strtoull alone would accept leading blanks and a sign, turning "-1" into the largest value.
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno != 0) return std::nullopt;
    return static_cast<uint64_t>(value);
}

}  // namespace

ManifestTrust::ManifestTrust(std::string publicKey, std::string versionFile)
    : key(std::move(publicKey)), file(std::move(versionFile)) {}

std::optional<uint64_t> ManifestTrust::versionOf(std::string_view manifest) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The length is passed because a string_view need not end in a NUL.
    if (doc.Parse(manifest.data(), manifest.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("bundles");
    return root != nullptr ? parseVersion(root->Attribute("version")) : std::nullopt;
}

std::optional<ManifestTrust::Accepted> ManifestTrust::check(std::string_view text,
                                                            std::string& reason) const {
    if (!verifying()) return Accepted{text, std::nullopt};
    const content_signature::Checked checked = content_signature::verify(key, text);
    if (checked.verdict != content_signature::Verdict::Valid) {
        reason = content_signature::describe(checked.verdict);
        return std::nullopt;
    }
    // Read from the signed body, not from text, so the signature covers the number too.
    const std::optional<uint64_t> version = versionOf(checked.body);
    if (!version) {
        reason = "the signed manifest has no version";
        return std::nullopt;
    }
    // An equal version passes: after 7, 7 is taken again and 6 is refused.
    if (const std::optional<uint64_t> last = lastAccepted(); last && *version < *last) {
        reason = "version " + std::to_string(*version) + " is older than the accepted " +
                 std::to_string(*last);
        return std::nullopt;
    }
    return Accepted{checked.body, version};
}

void ManifestTrust::remember(std::optional<uint64_t> version) const {
    if (!version) return;
    if (const std::optional<uint64_t> last = lastAccepted(); last && *last >= *version) return;
    const std::string text = std::to_string(*version) + "\n";
    BundleIndexFile::write(file, std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<uint64_t> ManifestTrust::lastAccepted() const {
    const std::optional<std::vector<uint8_t>> bytes = BundleIndexFile::read(file);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The newline that remember appends is gone by now; parseVersion would refuse "42\n".
    return parseVersion(text.c_str());
}
