// Bundle benchmarks, with their data made at run time in a temporary directory:
//  - unpacking a realistic ~50 MB bundle (a stored video, pictures, deflated sounds) through
//    ArchiveUnpacker::unpack, against Info-ZIP `unzip -P` on the same archive, and beside it
//    the floor (decrypting the archive's largest entry alone);
//  - merging a 10,000-bundle manifest and saving the index file, against the floor of parsing
//    the same document and writing the same index bytes (with fsync);
//  - reloading that index, against reading and decoding its bytes into plain records.
// Each pair runs reference and ours in turn (ABAB…) and prints one line per item with min and
// median of each and ratio = our median ÷ the reference's.
// Run: build/bench/bundles/bundles_bench [pairs] [unpack|manifest|index]
#include <tinyxml2.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/bundles/ZipCipher.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
#include "tests/support/BundleService.h"
#include "tools/bundle/BundlePacker.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "bench-password";

struct Fixture {
    fs::path root;
    fs::path archive;
    std::string manifest;
    uint64_t bundleBytes = 0;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string randomBytes(size_t n, std::mt19937& rng) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// A mono 16-bit WAV of a few seconds of a tone: compressible the way real sounds are.
std::string tone(double hz, double seconds) {
    const int rate = 22050;
    const auto samples = static_cast<uint32_t>(rate * seconds);
    std::string s = "RIFF....WAVEfmt ";
    const auto le = [&s](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(16, 4); le(1, 2); le(1, 2); le(rate, 4); le(rate * 2, 4); le(2, 2); le(16, 2);
    s += "data";
    le(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
        le(static_cast<uint32_t>(static_cast<int16_t>(9000 * std::sin(2 * M_PI * hz * i / rate))), 2);
    return s;
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        std::string pattern = (fs::temp_directory_path() / "trel-bench-XXXXXX").string();
        x.root = mkdtemp(pattern.data());
        writeFile(x.root / "assets/commons/config.xml",
                  "<config><string id=\"ZipPassword\" value=\"" + kPassword + "\"/>"
                  "<string id=\"BundlesSite\" value=\"http://127.0.0.1:9\"/><int id=\"MaxCacheSize\" value=\"100000000\"/>"
                  "<int id=\"MaxDownloadTimeMs\" value=\"30000\"/></config>");
        engine::FileUtils::getInstance().setSearchPaths({(x.root / "assets").string()});
        engine::FileUtils::getInstance().setWritablePath((x.root / "data").string());
        DesktopPlatform::Options options;
        options.offline = true;
        options.analyticsFile = (x.root / "analytics.jsonl").string();
        System::getInstance()->init(std::make_unique<DesktopPlatform>(options));
        AppBundles::create();

        std::mt19937 rng(7);
        const fs::path src = x.root / "bundle";
        writeFile(src / "video.mp4", randomBytes(40u << 20, rng));
        for (int i = 0; i < 24; ++i) writeFile(src / ("pictures/page" + std::to_string(i) + ".png"), randomBytes(300000, rng));
        for (int i = 0; i < 12; ++i) writeFile(src / ("sounds/note" + std::to_string(i) + ".wav"), tone(220 + 40 * i, 3.5));
        writeFile(src / "story.xml", "<config><string id=\"title\" value=\"The Red Balloon\"/></config>");
        x.archive = x.root / "bundle.zip";
        std::string error;
        const auto total = BundlePacker::pack(src, x.archive, kPassword, {}, error);
        if (!total) {
            std::fprintf(stderr, "bundles_bench: %s\n", error.c_str());
            std::exit(1);
        }
        x.bundleBytes = *total;

        x.manifest = "<?xml version=\"1.0\"?>\n<bundles><config><maxCacheSizeMb>500</maxCacheSizeMb></config>\n";
        for (int i = 0; i < 10000; ++i) {
            const std::string id = "STORY_" + std::to_string(100000 + i);
            x.manifest += "<bundle id=\"" + id + "\"><file>" + id + ".zip</file><type>" + (i % 3 ? "video" : "clip") +
                          "</type><serial>" + std::to_string(i % 7) + "</serial><priority>" + std::to_string(i % 10) +
                          "</priority><uncompressedSize>" + std::to_string(1000000 + i) + "</uncompressedSize>"
                          "<online>stream/" + id + ".mp4</online><title>Story number " + std::to_string(i) +
                          "</title><subtitle>A tale</subtitle><thumbBundle>THUMBS</thumbBundle><thumbFile>" + id +
                          ".png</thumbFile></bundle>\n";
        }
        x.manifest += "</bundles>\n";
        return x;
    }();
    return f;
}

using Clock = std::chrono::steady_clock;

// Seconds that `fn` takes.
template <typename Fn>
double timed(Fn&& fn) {
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
    double min, median;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

// The reference and ours in turn, `pairs` times (ABAB…, so drifting load hits both), then one
// line: min and median of each in milliseconds and ratio = our median ÷ the reference's.
template <typename Reference, typename Ours>
void compare(const char* item, const char* reference, int pairs, Reference&& runReference, Ours&& runOurs) {
    std::vector<double> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(runReference());
        b.push_back(runOurs());
    }
    const Stats ra = stats(a), rb = stats(b);
    std::printf("%s: %s min %.1f ms median %.1f ms; ours min %.1f ms median %.1f ms; ratio=%.3f\n", item, reference,
                ra.min * 1e3, ra.median * 1e3, rb.min * 1e3, rb.median * 1e3, rb.median / ra.median);
    std::fflush(stdout);
}

void fail(const char* what) {
    std::fprintf(stderr, "bundles_bench: %s\n", what);
    std::exit(1);
}

// The floor of unpacking: the cipher is one serial chain per entry, so no unpacking is faster
// than decrypting the largest entry alone. Timed after each of our runs, under the same load.
class CipherFloor {
public:
    explicit CipherFloor(const fs::path& archive) : bytes(largestStoredSize(archive)) {}
    void run() {
        times.push_back(timed([&] {
            ZipCipher cipher(kPassword);
            cipher.decrypt(bytes.data(), bytes.size());
        }));
    }
    // One line: min and median, and ratio = `oursMedian` ÷ the floor's median.
    void print(double oursMedian) const {
        const Stats s = stats(times);
        std::printf(
            "unpack floor: decrypting the largest entry alone (%.1f MB) min %.1f ms "
            "median %.1f ms; ours ÷ floor ratio=%.3f\n",
            bytes.size() / 1048576.0, s.min * 1e3, s.median * 1e3, oursMedian / s.median);
    }

private:
    static size_t largestStoredSize(const fs::path& archive) {
        unzFile zip = unzOpen64(archive.c_str());
        uint64_t largest = 0;
        for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
                largest = std::max<uint64_t>(largest, info.compressed_size);
        }
        unzClose(zip);
        return static_cast<size_t>(largest);
    }
    std::vector<uint8_t> bytes;
    std::vector<double> times;
};

void benchUnpack(Fixture& f, int pairs) {
    const fs::path ours = f.root / "out-ours", theirs = f.root / "out-infozip";
    const std::string command =
        "unzip -q -o -P '" + kPassword + "' '" + f.archive.string() + "' -d '" + theirs.string() + "'";
    CipherFloor floor(f.archive);
    std::vector<double> oursTimes;
    compare("unpack", "unzip -P", pairs,
            [&] {
                fs::remove_all(theirs);
                return timed([&] {
                    if (std::system(command.c_str()) != 0) fail("unzip -P failed (is unzip installed?)");
                });
            },
            [&] {
                fs::remove_all(ours);
                fs::create_directories(ours);
                oursTimes.push_back(timed([&] {
                    if (!trel_test::unzipFile(f.archive, ours.string())) fail("unzipFile failed");
                }));
                floor.run();
                return oursTimes.back();
            });
    floor.print(stats(oursTimes).median);
    std::fflush(stdout);
}

void benchManifest(Fixture& f, int pairs) {
    // The floor: parsing the document, and writing the index bytes the merge makes (with fsync).
    std::vector<uint8_t> indexBytes;
    {
        const std::unique_ptr<MediaBundles> catalogueOwned = trel_test::newBundles();
        MediaBundles& catalogue = *catalogueOwned;
        catalogue.catalogue().loadManifest(f.manifest);
        indexBytes = catalogue.catalogue().indexBytes();
    }
    const std::string floorFile = (f.root / "floor.data").string();
    compare(
        "manifest", "parse + index write", pairs,
        [&] {
            return timed([&] {
                tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
                doc.Parse(f.manifest.data(), f.manifest.size());
                if (!doc.FirstChildElement() || !BundleIndexFile::write(floorFile, indexBytes))
                    fail("floor failed");
            });
        },
        [&] {
            // The service is made outside the timed region (it makes its server access); its
            // records are freed inside it, as the floor frees its document.
            std::unique_ptr<MediaBundles> catalogue = trel_test::newBundles();
            return timed([&] {
                catalogue->catalogue().loadManifest(f.manifest);
                catalogue->saveBundleInfo();
                if (catalogue->catalogue().size() != 10000) fail("merge failed");
                catalogue.reset();
            });
        });
}

void benchIndex(Fixture& f, int pairs) {
    {
        const std::unique_ptr<MediaBundles> catalogueOwned = trel_test::newBundles();
        MediaBundles& catalogue = *catalogueOwned;
        catalogue.catalogue().loadManifest(f.manifest);
        catalogue.saveBundleInfo();
    }
    compare(
        "index", "read + decode", pairs,
        [&] {
            return timed([&] {
                const auto bytes = BundleIndexFile::read(trel_test::bundlePaths().bundleInfoFile());
                BundleIndexFile::Contents contents;
                if (!bytes ||
                    BundleIndexFile::decode(*bytes, contents) != BundleIndexFile::Status::Ok ||
                    contents.records.size() != 10000)
                    fail("decode failed");
            });
        },
        [&] {
            std::unique_ptr<MediaBundles> catalogue = trel_test::newBundles();
            return timed([&] {
                if (!catalogue->loadBundleInfo() || catalogue->catalogue().size() != 10000)
                    fail("reload failed");
                catalogue.reset();
            });
        });
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    Fixture& f = fixture();
    std::printf("bundle: %.1f MB unpacked, archive %.1f MB; %d pairs, reference first\n", f.bundleBytes / 1048576.0,
                fs::file_size(f.archive) / 1048576.0, pairs);
    if (only.empty() || only == "unpack") benchUnpack(f, pairs);
    if (only.empty() || only == "manifest") benchManifest(f, pairs);
    if (only.empty() || only == "index") benchIndex(f, pairs);
    std::error_code ignored;
    fs::remove_all(f.root, ignored);
    return 0;
}
