/*
 * Signs a manifest by appending one XML comment line that holds a base64 Ed25519 signature of all
 * the text before it, and checks such a line again. sign and verify have to agree to the byte on
 * where the body ends: it includes the newline before the signature line. Keys travel as PEM
 * (private) or as base64 of the raw 32 bytes (public), and failures come back as empty optionals
 * or a Verdict. A separate incremental SHA-256 serves sha256OfFile.
 */
#include "Classes/bundles/ContentSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <vector>

namespace content_signature {

namespace {

// sign writes these two markers and verify looks for them, so changing either one makes manifests
// signed earlier fail.
constexpr std::string_view kLineStart = "<!-- trel-signature ed25519 ";
constexpr std::string_view kLineEnd = " -->";
constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string base64(const unsigned char* bytes, size_t size) {
    // Each started group of 3 bytes takes 4 characters: 64 bytes give 88, 32 give 44.
    // EVP_EncodeBlock also writes a terminating zero, which falls on the string's own terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Exactly `expected` bytes from canonical base64, or none.
std::optional<std::vector<unsigned char>> unbase64(std::string_view text, size_t expected) {
    // The upper bound rejects oversized text before anything is allocated or the length is
    // narrowed to int.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * ((expected + 2) / 3)) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock keeps the padding's zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    if (size != expected) return std::nullopt;
    out.resize(size);
    // The decoder ignores the unused bits of the last character, so "QQ==" and "QR==" yield the
    // same byte. Encoding again and comparing accepts just the first.
    if (base64(out.data(), out.size()) != text) return std::nullopt;  // one spelling per key
    return out;
}

Key privateKeyFromPem(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // The PEM may hold another kind of key, such as RSA; it is dropped here so that callers see it
    // as no key at all.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

std::optional<std::string> rawPublicKey(EVP_PKEY* key) {
    unsigned char raw[kKeyBytes];
    // Goes in as the capacity of `raw` and comes back as the length written.
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != kKeyBytes) return std::nullopt;
    return base64(raw, size);
}

}  // namespace

std::optional<KeyPair> generateKeyPair() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key) return std::nullopt;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher is given, so the PEM holds the private key unencrypted and guarding it is up to
    // the caller.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    KeyPair pair;
    // `data` points into memory the BIO owns, so it is copied before the BIO is freed.
    pair.privatePem.assign(data, static_cast<size_t>(size));
    const auto publicKey = rawPublicKey(key.get());
    if (!publicKey) return std::nullopt;
    pair.publicKey = *publicKey;
    return pair;
}

std::optional<std::string> publicKeyOf(const std::string& privatePem) {
    const Key key = privateKeyFromPem(privatePem);
    return key ? rawPublicKey(key.get()) : std::nullopt;
}

// `error` is written on failure alone; after a success it still holds whatever the caller had in
// it.
std::optional<std::string> sign(const std::string& privatePem, std::string_view manifest, std::string& error) {
    const Key key = privateKeyFromPem(privatePem);
    if (!key) {
        error = "not an Ed25519 private key";
        return std::nullopt;
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[kSignatureBytes];
    size_t size = sizeof signature;
    std::string body(manifest);
    // The signature line has to start a line of its own, because verify finds it after the last
    // newline. "<bundles/>" is signed as "<bundles/>\n", the same bytes verify cuts out. An empty
    // manifest stays empty and the line starts at 0.
    if (!body.empty() && body.back() != '\n') body += '\n';
    // Ed25519 hashes internally, hence the null digest, and takes the whole message in a single
    // call instead of in updates.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size()) != 1) {
        error = "the signature could not be made";
        return std::nullopt;
    }
    return body + std::string(kLineStart) + base64(signature, size) + std::string(kLineEnd) + "\n";
}

const char* describe(Verdict verdict) {
    switch (verdict) {
        case Verdict::Valid: return "signature verified";
        case Verdict::Unsigned: return "the manifest is not signed";
        case Verdict::Malformed: return "the manifest's signature line is malformed";
        case Verdict::BadKey: return "the configured content key is not an Ed25519 public key";
        case Verdict::WrongSignature: return "the manifest's signature does not verify";
    }
    return "unknown";
}

// The body is filled in for failing verdicts too, so callers must look at the verdict before using
// it.
Checked verify(const std::string& publicKey, std::string_view text) {
    Checked checked;
    checked.body = text;
    // The signature line is the last line: find where it starts.
    std::string_view rest = text;
    // Just one final newline is optional. With a blank line after the signature, the last line is
    // empty and the verdict is Malformed.
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    const size_t lineAt = rest.rfind('\n') == std::string_view::npos ? 0 : rest.rfind('\n') + 1;
    const std::string_view line = rest.substr(lineAt);
    if (line.substr(0, kLineStart.size()) != kLineStart) {
        // A signature line somewhere other than last, for instance with text appended after it, is
        // Malformed and not Unsigned.
        checked.verdict = text.find(kLineStart) == std::string_view::npos ? Verdict::Unsigned : Verdict::Malformed;
        return checked;
    }
    checked.body = text.substr(0, lineAt);
    // The length test matters because both markers share a space: with no signature between them,
    // "ed25519 -->" matches start and end, yet the line is one character short, and the length
    // computed below would wrap around.
    if (line.size() < kLineStart.size() + kLineEnd.size() || line.substr(line.size() - kLineEnd.size()) != kLineEnd) {
        checked.verdict = Verdict::Malformed;
        return checked;
    }
    const auto signature =
        unbase64(line.substr(kLineStart.size(), line.size() - kLineStart.size() - kLineEnd.size()), kSignatureBytes);
    if (!signature) {
        checked.verdict = Verdict::Malformed;
        return checked;
    }
    // The key is looked at last, so an unsigned or malformed manifest is reported as such even
    // when the key is bad as well.
    const auto raw = unbase64(publicKey, kKeyBytes);
    Key key(raw ? EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()) : nullptr,
            &EVP_PKEY_free);
    if (!key) {
        checked.verdict = Verdict::BadKey;
        return checked;
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Success is exactly 1: a mismatch gives 0 and errors may be negative, which a plain truth
    // test would accept.
    const bool valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                                        reinterpret_cast<const unsigned char*>(checked.body.data()),
                                        checked.body.size()) == 1;
    checked.verdict = valid ? Verdict::Valid : Verdict::WrongSignature;
    return checked;
}

struct Sha256::State {
    DigestContext context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256::Sha256() : state(std::make_unique<State>()) {
    EVP_DigestInit_ex(state->context.get(), EVP_sha256(), nullptr);
}

// Defaulted here and not in the class, because deleting State needs its full definition.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t size) {
    EVP_DigestUpdate(state->context.get(), data, size);
}

std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state->context.get(), digest, &size);
    // Finalizing ends the context, so it is started afresh: later updates begin a new digest, and
    // a second call without any gives the digest of no data.
    EVP_DigestInit_ex(state->context.get(), EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xaf becomes "af", and the 32 bytes become 64 lowercase digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    Sha256 digest;
    std::vector<char> buffer(1 << 20);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) digest.update(buffer.data(), n);
    // fread returns 0 at the end of the file and on an error alike; this tells them apart, so a
    // partly read file gives no digest. An empty file does give one.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return digest.hexDigest();
}

}  // namespace content_signature
