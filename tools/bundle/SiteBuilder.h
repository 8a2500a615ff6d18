#pragma once
// Builds the content server's site and the packaged bundles from the bundle sources under
// content/ (the format is in tools/bundle/README.md): every content/<ID>/ with a bundle.xml is
// packed into its archive; the site gets the archives of the server bundles and their
// bundles.xml, the assets get "bundles/" + the archives of the packaged bundles and their
// "bundles/bundles.xml" (entries marked local). Sizes are filled in from the packed files.
// With a signing key the site's manifest is signed (see Classes/bundles/ContentSignature.h),
// carries a version and lists each archive's digest and size; the packaged one is not: it
// ships inside the app.

#include <filesystem>
#include <string>

class SiteBuilder {
public:
    struct Options {
        std::filesystem::path content;
        /// The site directory (replaced when it was made by this tool, refused otherwise).
        std::filesystem::path site;
        /// The generated asset root; its "bundles/" is replaced the same way.
        std::filesystem::path assets;
        std::string password;
        /// The publisher's Ed25519 private key (PEM text): when given, the site's manifest
        /// carries `manifestVersion` and each archive's SHA-256 and size, and is signed.
        std::string signingKey;
        /// Grows with every publication (the app refuses a lower one); 0: none written.
        long long manifestVersion = 0;
    };
    struct Summary {
        int bundles = 0;
        int onServer = 0;
        int inAssets = 0;
    };

    /// False with `error` set on bad input; nothing is half-written then except inside the
    /// output directories.
    static bool build(const Options& options, Summary& summary, std::string& error);
};
