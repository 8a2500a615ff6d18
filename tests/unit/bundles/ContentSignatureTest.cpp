// Content signatures: the signed manifest's framing, keys as text, and archive digests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "Classes/bundles/ContentSignature.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

namespace cs = content_signature;

const char* const kManifest = "<?xml version=\"1.0\"?>\n<bundles version=\"3\">\n<bundle id=\"A\"/>\n</bundles>\n";

struct Keys {
    cs::KeyPair mine = *cs::generateKeyPair();
    cs::KeyPair other = *cs::generateKeyPair();
};

TEST(ContentSignature, ASignedManifestVerifiesAndStaysReadableXml) {
    const Keys keys;
    std::string error;
    const auto text = cs::sign(keys.mine.privatePem, kManifest, error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->rfind(kManifest, 0), 0u) << "the manifest's bytes come first, unchanged";
    const cs::Checked checked = cs::verify(keys.mine.publicKey, *text);
    EXPECT_EQ(checked.verdict, cs::Verdict::Valid);
    EXPECT_EQ(checked.body, kManifest);
    EXPECT_EQ(cs::publicKeyOf(keys.mine.privatePem), keys.mine.publicKey);
}

TEST(ContentSignature, EveryForgeryHasItsVerdict) {
    const Keys keys;
    std::string error;
    const std::string good = *cs::sign(keys.mine.privatePem, kManifest, error);
    std::string flipped = good;
    flipped[flipped.find("id=\"A\"") + 4] = 'B';
    std::string badSignature = good;  // another valid base64 letter inside the signature
    char& letter = badSignature[badSignature.find("ed25519 ") + 20];
    letter = letter == 'A' ? 'B' : 'A';
    const std::string line = good.substr(good.find("<!-- trel-signature"));
    struct Case {
        const char* what;
        std::string key;
        std::string text;
        cs::Verdict verdict;
    };
    const Case cases[] = {
        {"one byte of the body changed", keys.mine.publicKey, flipped, cs::Verdict::WrongSignature},
        {"the signature of another key", keys.other.publicKey, good, cs::Verdict::WrongSignature},
        {"one letter of the signature", keys.mine.publicKey, badSignature, cs::Verdict::WrongSignature},
        {"no signature", keys.mine.publicKey, kManifest, cs::Verdict::Unsigned},
        {"the signature line not last", keys.mine.publicKey, good + "<!-- more -->\n", cs::Verdict::Malformed},
        {"a byte appended after the line", keys.mine.publicKey, good + "x", cs::Verdict::Malformed},
        {"a signature that is not base64", keys.mine.publicKey,
         std::string(kManifest) + "<!-- trel-signature ed25519 %%%% -->\n", cs::Verdict::Malformed},
        {"a short signature", keys.mine.publicKey, std::string(kManifest) + "<!-- trel-signature ed25519 AAAA -->\n",
         cs::Verdict::Malformed},
        {"a key that is no key", "not-a-key", good, cs::Verdict::BadKey},
        {"a key of the wrong length", "AAAA", good, cs::Verdict::BadKey},
        {"the signature alone", keys.mine.publicKey, line, cs::Verdict::WrongSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cs::verify(c.key, c.text).verdict, c.verdict);
    }
}

TEST(ContentSignature, AKeyThatIsNotEd25519CannotSign) {
    std::string error;
    EXPECT_FALSE(cs::sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", kManifest, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(cs::publicKeyOf("nonsense"));
}

TEST(ContentSignature, DigestsPieceByPieceEqualTheWholeAndTheFile) {
    // The SHA-256 test vector of "abc", and the same bytes given in pieces.
    cs::Sha256 digest;
    digest.update("a", 1);
    digest.update("bc", 2);
    EXPECT_EQ(digest.hexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    digest.update("abc", 3);
    EXPECT_EQ(digest.hexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        << "a digest starts again after it is read";

    std::string pattern = (std::filesystem::temp_directory_path() / "trel-sha-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    trel_test::writeFile(dir / "abc", "abc");
    EXPECT_EQ(cs::sha256OfFile((dir / "abc").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(cs::sha256OfFile((dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
