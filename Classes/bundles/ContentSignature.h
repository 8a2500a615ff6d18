#pragma once
// What the publisher signs and the app checks: Ed25519 signatures over a manifest's exact
// bytes, and SHA-256 digests of archives.
//
// A signed manifest is the manifest's bytes followed by one last line
//     <!-- trel-signature ed25519 BASE64 -->
// (an XML comment after the root element, so a reader that knows nothing of signatures still
// reads the manifest). The signature covers every byte before that line. Keys travel as
// text: a public key is the base64 of its 32 raw bytes (a setting's value); a private key is a
// PKCS#8 PEM file, kept by the publisher.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace content_signature {

struct KeyPair {
    std::string privatePem;
    std::string publicKey;  // base64 of the 32 raw bytes
};

/// A new key pair from the system's random source; none when the crypto library fails.
std::optional<KeyPair> generateKeyPair();
/// The public key (base64) of a private key's PEM text; none when it is no Ed25519 key.
std::optional<std::string> publicKeyOf(const std::string& privatePem);

/// `manifest` with its signature line appended; none (with `error`) when the key is unusable.
std::optional<std::string> sign(const std::string& privatePem, std::string_view manifest,
                                std::string& error);

enum class Verdict {
    Valid,
    Unsigned,    // no signature line
    Malformed,   // a signature line that is not one (bad base64, wrong length, not last)
    BadKey,      // the configured public key is not a 32-byte base64 key
    WrongSignature,
};
/// The reason as the app reports it ("no signature", "signature does not verify", …).
const char* describe(Verdict verdict);

struct Checked {
    Verdict verdict = Verdict::Unsigned;
    std::string_view body;  // the signed bytes (the whole text when unsigned)
};
/// Splits `text` into the signed bytes and the signature line and checks the signature with
/// `publicKey`. `body` points into `text`.
Checked verify(const std::string& publicKey, std::string_view text);

/// SHA-256 over bytes given piece by piece (as they arrive from the network).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, size_t size);
    /// The digest as 64 lower-case hex digits; the object then starts again.
    std::string hexDigest();

private:
    struct State;
    std::unique_ptr<State> state;
};

/// The SHA-256 of a file (hex), or none when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

}  // namespace content_signature
