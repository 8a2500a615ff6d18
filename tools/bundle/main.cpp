// trel-bundle: packs media bundles and inspects the catalogue's files.
//
//   trel-bundle pack DIR OUT.zip (--password PW | --config CONFIG.xml)
//   trel-bundle index FILE
//   trel-bundle site CONTENT_DIR --site SITE_DIR --assets ASSETS_DIR (--password PW | --config CONFIG.xml)
//                    [--key KEY_FILE [--manifest-version N]]
//   trel-bundle keygen KEY_FILE
//
// With --config the password is the "ZipPassword" entry of the app's configuration file. The
// password and the private key are never printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/ContentSignature.h"
#include "tools/bundle/BundlePacker.h"
#include "tools/bundle/IndexJson.h"
#include "tools/bundle/SiteBuilder.h"

namespace {

// Runs one command per call: main picks it from the first argument, parse splits the rest into
// positional arguments and options, and the command's function checks them and hands the work to
// BundlePacker, BundleIndexFile, SiteBuilder or content_signature. Commands keep no shared state;
// everything travels in an Arguments value, and helpers report problems through a bool and an
// error string. The command functions return the process exit status: 0 for success, 1 when the
// work failed, 2 when the command line was wrong.
constexpr const char* kUsage =
    "usage:\n"
    "  trel-bundle pack DIR OUT.zip (--password PW | --config CONFIG.xml)\n"
    "  trel-bundle index FILE\n"
    "  trel-bundle site CONTENT_DIR --site SITE_DIR --assets ASSETS_DIR (--password PW | --config "
    "CONFIG.xml)\n"
    "                   [--key KEY_FILE [--manifest-version N]]\n"
    "  trel-bundle keygen KEY_FILE\n"
    "  trel-bundle --help | --version\n";

// For a wrong command line: the problem and the usage text go to stderr, and the status is 2, so a
// script can tell it from failed work.
int usage(const std::string& problem) {
    std::fprintf(stderr, "trel-bundle: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// For work that was asked for correctly but failed: status 1, without the usage text.
int failure(const std::string& problem) {
    std::fprintf(stderr, "trel-bundle: %s\n", problem.c_str());
    return 1;
}

// The "ZipPassword" string entry of a configuration file, read as the desktop app reads it
// (entries for other platforms and release-only entries skipped, the last one wins).
bool passwordFromConfig(const std::string& path, std::string& password, std::string& error) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* config = nullptr;
    // The load is tested first, so the root element is looked up only in a document that parsed; a
    // file that is unreadable, is not XML or has another root gets the same message.
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || (config = doc.FirstChildElement("config")) == nullptr) {
        error = path + ": not a configuration file";
        return false;
    }
    bool found = false;
    for (const auto* e = config->FirstChildElement("string"); e != nullptr; e = e->NextSiblingElement("string")) {
        const char* id = e->Attribute("id");
        const char* value = e->Attribute("value");
        const char* platform = e->Attribute("platform");
        const char* target = e->Attribute("target");
        if (id == nullptr || value == nullptr || std::string(id) != "ZipPassword") continue;
        // An entry without a platform counts for all platforms. Given a plain entry, then one for
        // "Linux", then one for another platform, the second wins: it overwrites the first and the
        // third is skipped.
        if ((platform != nullptr && std::string(platform) != "Linux") ||
            (target != nullptr && std::string(target) == "release"))
            continue;
        // The loop goes on after a match, which is what lets a later entry override an earlier
        // one.
        password = value;
        found = true;
    }
    if (!found) error = path + ": no ZipPassword entry";
    return found;
}

// Positional arguments and "--name value" options.
struct Arguments {
    std::vector<std::string> positional;
    // Keyed by the name with its dashes, such as "--site"; a repeated option keeps its last value.
    std::map<std::string, std::string> options;
    // Empty when parsing went well; main checks it before it runs the command. With several
    // problems the last one found is kept.
    std::string problem;
};

// Starts at index 2, since 0 is the program and 1 the command. `known` lists the options the
// command takes; an empty list refuses every argument that starts with "--". Options and
// positional arguments may be mixed in any order.
Arguments parse(int argc, char** argv, const std::vector<std::string>& known) {
    Arguments a;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            a.positional.push_back(arg);
            continue;
        }
        if (std::find(known.begin(), known.end(), arg) == known.end()) {
            a.problem = "unknown option " + arg;
        } else if (i + 1 >= argc) {
            a.problem = arg + " needs a value";
        } else {
            // The increment consumes the value, so it is not seen again as a positional argument.
            // The value is taken as it stands, even when it starts with "--".
            a.options[arg] = argv[++i];
        }
    }
    return a;
}

// Shared by pack and site. On false `error` says why, and both callers treat that as a usage
// error.
bool password(const Arguments& a, std::string& out, std::string& error) {
    const auto given = a.options.find("--password");
    const auto config = a.options.find("--config");
    // Equal when both options are absent or both are present, so exactly one of them passes.
    if ((given == a.options.end()) == (config == a.options.end())) {
        error = "give either --password or --config";
        return false;
    }
    if (given != a.options.end()) {
        out = given->second;
        if (out.empty()) error = "the password is empty";
        return !out.empty();
    }
    return passwordFromConfig(config->second, out, error);
}

int pack(const Arguments& a) {
    if (a.positional.size() != 2) return usage("pack takes DIR and OUT.zip");
    std::string pw, error;
    if (!password(a, pw, error)) return usage(error);
    const auto total = BundlePacker::pack(a.positional[0], a.positional[1], pw, {}, error);
    if (!total) return failure(error);
    std::printf("%s\n%llu\n", a.positional[1].c_str(), static_cast<unsigned long long>(*total));
    return 0;
}

int index(const Arguments& a) {
    if (a.positional.size() != 1) return usage("index takes FILE");
    const auto bytes = BundleIndexFile::read(a.positional[0]);
    if (!bytes) return failure("cannot read " + a.positional[0]);
    BundleIndexFile::Contents contents;
    // Only Ok goes on to the output. For another version, the number read from the file is still
    // in `contents` and goes into the message.
    switch (BundleIndexFile::decode(*bytes, contents)) {
        case BundleIndexFile::Status::Ok: break;
        case BundleIndexFile::Status::OtherVersion:
            return failure(a.positional[0] + ": index version " + std::to_string(contents.version) + ", not " +
                           std::to_string(BundleIndexFile::kVersion));
        case BundleIndexFile::Status::Damaged:
            return failure(a.positional[0] + ": damaged or truncated index file");
    }
    // Written with fputs because a percent sign in the text would be taken as a conversion by
    // printf.
    std::fputs(IndexJson::format(contents).c_str(), stdout);
    return 0;
}

// Writes `text` to `path` with `mode`; refuses to replace a file unless `replace`.
bool writeFile(const std::string& path, const std::string& text, int mode, bool replace, std::string& error) {
    // With O_EXCL an existing file makes open fail, so the check and the creation are one step.
    // `mode` counts only when the file is created, and the umask narrows it; a file that is
    // truncated keeps its permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), mode);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition so the descriptor is released even after a failed write;
    // its own result counts too, as some write errors show up only there.
    if (::close(fd) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The private file is written first: when it already exists, the function stops there and an
// existing ".pub" stays untouched.
int keygen(const Arguments& a) {
    if (a.positional.size() != 1) return usage("keygen takes KEY_FILE");
    const auto pair = content_signature::generateKeyPair();
    if (!pair) return failure("the key could not be made");
    std::string error;
    const std::string& file = a.positional[0];
    // A private key is never replaced (its sites would no longer verify); the public half is
    // derived from it.
    if (!writeFile(file, pair->privatePem, 0600, false, error) ||
        !writeFile(file + ".pub", pair->publicKey + "\n", 0644, true, error))
        return failure(error);
    std::printf("private key: %s (keep it secret)\npublic key: %s.pub\n%s\n", file.c_str(), file.c_str(),
                pair->publicKey.c_str());
    return 0;
}

int site(const Arguments& a) {
    if (a.positional.size() != 1) return usage("site takes CONTENT_DIR");
    const auto siteDir = a.options.find("--site");
    const auto assetsDir = a.options.find("--assets");
    if (siteDir == a.options.end() || assetsDir == a.options.end()) return usage("site needs --site and --assets");
    // Filled by position, so the order must follow the fields of SiteBuilder::Options. The empty
    // key and version 0 stand for an unsigned manifest until --key is handled below.
    SiteBuilder::Options options{a.positional[0], siteDir->second, assetsDir->second, "", "", 0};
    std::string error;
    if (!password(a, options.password, error)) return usage(error);
    if (const auto key = a.options.find("--key"); key != a.options.end()) {
        std::ifstream in(key->second);
        std::ostringstream text;
        text << in.rdbuf();
        options.signingKey = text.str();
        // Deriving the public key doubles as the check that the text is a usable private key,
        // before anything is built.
        if (!in || !content_signature::publicKeyOf(options.signingKey))
            return failure(key->second + ": not an Ed25519 private key (make one with trel-bundle keygen)");
        // By default the version is the time of publication, which only grows.
        options.manifestVersion = std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    } else if (a.options.count("--manifest-version") != 0) {
        return usage("--manifest-version goes with --key");
    }
    // Reached with this option only when --key was given too; the number then replaces the
    // clock's.
    if (const auto version = a.options.find("--manifest-version"); version != a.options.end()) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like an error. "12x" is refused because `end` stops at the x, an empty text because
        // `end` does not move, and a number too large for long long because of errno.
        errno = 0;
        options.manifestVersion = std::strtoll(version->second.c_str(), &end, 10);
        if (end == version->second.c_str() || *end != '\0' || errno != 0 || options.manifestVersion < 1)
            return usage("--manifest-version must be a whole number above 0");
    }
    SiteBuilder::Summary summary;
    if (!SiteBuilder::build(options, summary, error)) return failure(error);
    // The temporary path made for "bundles" lives until the whole printf call ends, so its c_str()
    // stays valid there.
    std::printf("site: %d bundles, %d on the server (%s), %d in the assets (%s)\n", summary.bundles,
                summary.onServer, options.site.c_str(), summary.inAssets, (options.assets / "bundles").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before argv[1] is read.
    if (argc < 2) return usage("no command");
    const std::string command = argv[1];
    Arguments a;
    if (command == "pack") {
        a = parse(argc, argv, {"--password", "--config"});
        return a.problem.empty() ? pack(a) : usage(a.problem);
    }
    if (command == "index") {
        a = parse(argc, argv, {});
        return a.problem.empty() ? index(a) : usage(a.problem);
    }
    if (command == "site") {
        a = parse(argc, argv, {"--password", "--config", "--site", "--assets", "--key", "--manifest-version"});
        return a.problem.empty() ? site(a) : usage(a.problem);
    }
    if (command == "keygen") {
        a = parse(argc, argv, {});
        return a.problem.empty() ? keygen(a) : usage(a.problem);
    }
    if (command == "--help" || command == "help") {
        // Help that was asked for goes to stdout with status 0, unlike the same text after a
        // mistake.
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("trel-bundle %s\n", TREL_VERSION);
        return 0;
    }
    return usage("unknown command " + command);
}
