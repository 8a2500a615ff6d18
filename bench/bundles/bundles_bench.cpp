// Bundle benchmarks, with their data made at run time in a temporary directory:
//  - unpacking a realistic ~50 MB bundle (a stored video, pictures, deflated sounds) through
//    ArchiveUnpacker::unpack, against Info-ZIP `unzip -P` on the same archive, and beside it
//    the floor (decrypting the archive's largest entry alone);
//  - merging a 10,000-bundle manifest and saving the index file, against the floor of parsing
//    the same document and writing the same index bytes (with fsync);
//  - reloading that index, against reading and decoding its bytes into plain records;
//  - a downloaded archive of 65,000 small pages (about the most the tool packs): the longest
//    the main thread is held (the hand-over, then each frame drawn until the unpacking has
//    ended, which runs its end in one of them), against unpacking it on the main thread
//    (unzipBundle), the old way.
// Each pair runs reference and ours in turn (ABAB…; "ours-first" turns each pair round) and
// prints one line per item with min and median of each and ratio = our median ÷ the
// reference's. Unpacking is measured on the free cores, then with this process (and so both
// sides) pinned to two of them, and in CPU time (user + system of each side's process).
// The manifest and index samples each run in a child process forked from the bench, so both
// sides start from the same heap and neither inherits what the other left in the allocator;
// the child ends without freeing, so no side times the destruction of what it made.
// Both sides must come out the same (the unpacked files, the index bytes, the records); the
// bench exits with 1 when they do not.
// Run: build/bench/bundles/bundles_bench [pairs] [unpack|manifest|index|handover] [ours-first]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include <thread>

#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/bundles/ZipCipher.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"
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
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    s += "data";
    le(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
        le(static_cast<uint32_t>(static_cast<int16_t>(9000 * std::sin(2 * M_PI * hz * i / rate))),
           2);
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
                  "<int id=\"MaxDownloadTimeMs\" value=\"30000\"/><string id=\"ContentKey\" value=\"\"/>"
                  "<string id=\"ContentCaFile\" value=\"\"/></config>");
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
        for (int i = 0; i < 24; ++i)
            writeFile(src / ("pictures/page" + std::to_string(i) + ".png"),
                      randomBytes(300000, rng));
        for (int i = 0; i < 12; ++i)
            writeFile(src / ("sounds/note" + std::to_string(i) + ".wav"), tone(220 + 40 * i, 3.5));
        writeFile(src / "story.xml",
                  "<config><string id=\"title\" value=\"The Red Balloon\"/></config>");
        x.archive = x.root / "bundle.zip";
        std::string error;
        const auto total = BundlePacker::pack(src, x.archive, kPassword, {}, error);
        if (!total) {
            std::fprintf(stderr, "bundles_bench: %s\n", error.c_str());
            std::exit(1);
        }
        x.bundleBytes = *total;

        x.manifest =
            "<?xml "
            "version=\"1.0\"?>\n<bundles><config><maxCacheSizeMb>500</maxCacheSizeMb></config>\n";
        for (int i = 0; i < 10000; ++i) {
            const std::string id = "STORY_" + std::to_string(100000 + i);
            x.manifest +=
                "<bundle id=\"" + id + "\"><file>" + id + ".zip</file><type>" +
                (i % 3 ? "video" : "clip") + "</type><serial>" + std::to_string(i % 7) +
                "</serial><priority>" + std::to_string(i % 10) + "</priority><uncompressedSize>" +
                std::to_string(1000000 + i) +
                "</uncompressedSize>"
                "<online>stream/" +
                id + ".mp4</online><title>Story number " + std::to_string(i) +
                "</title><subtitle>A tale</subtitle><thumbBundle>THUMBS</thumbBundle><thumbFile>" +
                id + ".png</thumbFile></bundle>\n";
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

bool oursFirst = false;

// One line: min and median of each in milliseconds and ratio = our median ÷ the reference's.
void printLine(const std::string& item, const char* reference, const std::vector<double>& a,
               const std::vector<double>& b) {
    const Stats ra = stats(a), rb = stats(b);
    std::printf("%s: %s min %.1f ms median %.1f ms; ours min %.1f ms median %.1f ms; ratio=%.3f\n",
                item.c_str(), reference, ra.min * 1e3, ra.median * 1e3, rb.min * 1e3,
                rb.median * 1e3, rb.median / ra.median);
    std::fflush(stdout);
}

// The reference and ours in turn, `pairs` times (ABAB…, so drifting load hits both), then
// their line.
template <typename Reference, typename Ours>
void compare(const std::string& item, const char* reference, int pairs, Reference&& runReference,
             Ours&& runOurs) {
    std::vector<double> a, b;
    for (int i = 0; i < pairs; ++i) {
        if (oursFirst) b.push_back(runOurs());
        a.push_back(runReference());
        if (!oursFirst) b.push_back(runOurs());
    }
    printLine(item, reference, a, b);
}

void fail(const std::string& what) {
    std::fprintf(stderr, "bundles_bench: %s\n", what.c_str());
    std::exit(1);
}

// FNV-1a of `bytes`: what a side produced, compared with the other side's.
uint64_t digest(const void* bytes, size_t n, uint64_t hash = 14695981039346656037ull) {
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
    return hash;
}

struct Sample {
    double seconds = 0;
    uint64_t digest = 0;
};

// `work` (returning a Sample) in a child forked from the bench: it starts from the bench's
// heap as it is, and whatever it allocates or frees dies with it. The child ends without
// running destructors.
template <typename Work>
Sample inChild(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) fail("no pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) fail("no fork");
    if (pid == 0) {
        close(fds[0]);
        const Sample sample = work();
        const bool sent = write(fds[1], &sample, sizeof sample) == sizeof sample;
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    Sample sample;
    const bool got = read(fds[0], &sample, sizeof sample) == sizeof sample;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measured child failed");
    return sample;
}

void expectSame(uint64_t reference, uint64_t ours, const char* what) {
    if (reference != ours)
        fail(std::string(what) + ": ours and the reference did not produce the same result");
}

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The user + system seconds this process (all its threads) has used so far.
double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Runs the command line `argv` and waits for it; false when it did not exit with 0. `cpu`
// gets its user + system seconds.
bool runProgram(const std::vector<std::string>& argv, double& cpu) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    cpu = cpuSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every regular file under `root` by its relative path, with its bytes' digest.
std::map<std::string, uint64_t> treeDigest(const fs::path& root) {
    std::map<std::string, uint64_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        files[fs::relative(entry.path(), root).string()] = digest(bytes.data(), bytes.size());
    }
    return files;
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
    void print(const std::string& item, double oursMedian) const {
        const Stats s = stats(times);
        std::printf(
            "%s floor: decrypting the largest entry alone (%.1f MB) min %.1f ms "
            "median %.1f ms; ours ÷ floor ratio=%.3f\n",
            item.c_str(), bytes.size() / 1048576.0, s.min * 1e3, s.median * 1e3,
            oursMedian / s.median);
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

// Unpacking against `unzip -P` under the cores this process may use now: the wall-time line
// (`item`), the floor's, and when `withCpu`, the CPU-time line.
void benchUnpackOn(Fixture& f, int pairs, const std::string& item, bool withCpu) {
    const fs::path ours = f.root / "out-ours", theirs = f.root / "out-infozip";
    const std::vector<std::string> command = {
        "unzip", "-q", "-o", "-P", kPassword, f.archive.string(), "-d", theirs.string()};
    CipherFloor floor(f.archive);
    std::vector<double> oursTimes, theirCpu, ourCpu;
    compare(
        item, "unzip -P", pairs,
        [&] {
            fs::remove_all(theirs);
            double cpu = 0;
            const double wall = timed([&] {
                if (!runProgram(command, cpu)) fail("unzip -P failed (is unzip installed?)");
            });
            theirCpu.push_back(cpu);
            return wall;
        },
        [&] {
            fs::remove_all(ours);
            fs::create_directories(ours);
            const double cpuBefore = ownCpuSeconds();
            oursTimes.push_back(timed([&] {
                if (!trel_test::unzipFile(f.archive, ours.string())) fail("unzipFile failed");
            }));
            ourCpu.push_back(ownCpuSeconds() - cpuBefore);
            floor.run();
            return oursTimes.back();
        });
    floor.print(item, stats(oursTimes).median);
    if (withCpu) printLine(item + " cpu", "unzip -P (user + system)", theirCpu, ourCpu);
    if (treeDigest(ours) != treeDigest(theirs))
        fail("unpack: ours and unzip -P did not unpack the same files");
    std::fflush(stdout);
}

void benchUnpack(Fixture& f, int pairs) {
    benchUnpackOn(f, pairs, "unpack", true);
    // Two cores, as on a two-core laptop or a phone whose other cores are busy: both sides
    // (unzip is this process's child) and the floor share the same two.
    cpu_set_t all, two;
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2)
        fail("fewer than two cores");
    CPU_ZERO(&two);
    for (int cpu = 0, picked = 0; picked < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++picked;
        }
    if (sched_setaffinity(0, sizeof two, &two) != 0) fail("cannot pin to two cores");
    benchUnpackOn(f, pairs, "unpack 2 cores", true);
    sched_setaffinity(0, sizeof all, &all);
}

uint64_t digest(const std::vector<uint8_t>& bytes) {
    return digest(bytes.data(), bytes.size());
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
    const std::string ourFile = trel_test::bundlePaths().bundleInfoFile();
    const auto fileDigest = [](const std::string& path) {
        const auto bytes = BundleIndexFile::read(path);
        if (!bytes) fail("manifest: no index file " + path);
        return digest(*bytes);
    };
    uint64_t floorWrote = 0;
    compare(
        "manifest", "parse + index write", pairs,
        [&] {
            fs::remove(floorFile);
            const double seconds =
                inChild([&] {
                    Sample sample;
                    sample.seconds = timed([&] {
                        // The document is freed with the child, untimed.
                        auto* doc = new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
                        doc->Parse(f.manifest.data(), f.manifest.size());
                        if (!doc->FirstChildElement() ||
                            !BundleIndexFile::write(floorFile, indexBytes))
                            fail("floor failed");
                    });
                    return sample;
                }).seconds;
            floorWrote = fileDigest(floorFile);
            return seconds;
        },
        [&] {
            fs::remove(ourFile);
            const double seconds = inChild([&] {
                                       // The service is made outside the timed region (it makes
                                       // its server access).
                                       MediaBundles* catalogue = trel_test::newBundles().release();
                                       Sample sample;
                                       sample.seconds = timed([&] {
                                           catalogue->catalogue().loadManifest(f.manifest);
                                           catalogue->saveBundleInfo();
                                       });
                                       if (catalogue->catalogue().size() != 10000)
                                           fail("merge failed");
                                       return sample;
                                   }).seconds;
            if (floorWrote != 0) expectSame(floorWrote, fileDigest(ourFile), "manifest");
            return seconds;
        });
    expectSame(floorWrote, fileDigest(ourFile), "manifest");
}

void benchIndex(Fixture& f, int pairs) {
    {
        const std::unique_ptr<MediaBundles> catalogueOwned = trel_test::newBundles();
        MediaBundles& catalogue = *catalogueOwned;
        catalogue.catalogue().loadManifest(f.manifest);
        catalogue.saveBundleInfo();
    }
    uint64_t referenceRead = 0, oursRead = 0;
    compare(
        "index", "read + decode", pairs,
        [&] {
            const Sample sample = inChild([&] {
                Sample s;
                auto* contents = new BundleIndexFile::Contents;  // freed with the child, untimed
                s.seconds = timed([&] {
                    const auto bytes =
                        BundleIndexFile::read(trel_test::bundlePaths().bundleInfoFile());
                    if (!bytes ||
                        BundleIndexFile::decode(*bytes, *contents) != BundleIndexFile::Status::Ok ||
                        contents->records.size() != 10000)
                        fail("decode failed");
                });
                // What it read, in the catalogue's own encoding.
                std::map<std::string, BundleInfo> records;
                for (const auto& record : contents->records)
                    records.emplace(record.info.id, record.info);
                s.digest = digest(BundleIndexFile::encode(contents->maxCacheSize, records));
                return s;
            });
            referenceRead = sample.digest;
            return sample.seconds;
        },
        [&] {
            const Sample sample = inChild([&] {
                Sample s;
                MediaBundles* catalogue =
                    trel_test::newBundles().release();  // freed with the child
                s.seconds = timed([&] {
                    if (!catalogue->loadBundleInfo() || catalogue->catalogue().size() != 10000)
                        fail("reload failed");
                });
                s.digest = digest(catalogue->catalogue().indexBytes());
                return s;
            });
            oursRead = sample.digest;
            return sample.seconds;
        });
    expectSame(referenceRead, oursRead, "index");
}

}  // namespace

// An archive of `count` small pages in 50 folders (BundlePacker, as the tool makes them).
fs::path manyPagesArchive(Fixture& f, int count) {
    const fs::path src = f.root / "pages";
    for (int i = 0; i < count; ++i)
        writeFile(src / std::to_string(i % 50) / (std::to_string(i) + ".txt"),
                  "page " + std::to_string(i) + std::string(static_cast<size_t>(i % 200), '.'));
    const fs::path archive = f.root / "pages.zip";
    std::string error;
    if (!BundlePacker::pack(src, archive, kPassword, {}, error)) fail(error);
    fs::remove_all(src);
    return archive;
}

void benchHandover(Fixture& f, int pairs) {
    const fs::path archive = manyPagesArchive(f, 65000);
    MediaBundles& bundles = *AppBundles::get();
    const BundlePaths paths = trel_test::bundlePaths();
    const std::string id = "PAGES", download = paths.temporaryArchivePath(id);
    const auto arrived = [&] {
        BundleInfo& info = bundles.catalogue().record(id);
        info.id = id;
        info.downloadRequested = true;
        fs::copy_file(archive, download, fs::copy_options::overwrite_existing);
    };
    std::map<std::string, uint64_t> reference, ours;
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    compare(
        "download of 65,000 pages, longest main-thread stretch", "unpacked on it", pairs,
        [&] {
            arrived();
            const double held = timed([&] { bundles.unzipBundle(id, download); });
            reference = treeDigest(paths.bundlePath(id));
            return held;
        },
        [&] {
            arrived();
            double longest =
                timed([&] { trel_test::response(bundles).unpackBundle(id, download.c_str()); });
            for (int frame = 0; bundles.unpacking(id) && frame < 600000; ++frame) {
                longest = std::max(longest, timed([&] { scenes.drawFrame(1.f / 60); }));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ours = treeDigest(paths.bundlePath(id));
            return longest;
        });
    if (reference != ours || ours.size() != 65000)
        fail("handover: the two ways unpacked different files");
}

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    oursFirst = argc > 3 && std::string(argv[3]) == "ours-first";
    Fixture& f = fixture();
    std::printf("bundle: %.1f MB unpacked, archive %.1f MB; %d pairs, %s first\n",
                f.bundleBytes / 1048576.0, fs::file_size(f.archive) / 1048576.0, pairs,
                oursFirst ? "ours" : "reference");
    if (only.empty() || only == "unpack") benchUnpack(f, pairs);
    if (only.empty() || only == "manifest") benchManifest(f, pairs);
    if (only.empty() || only == "index") benchIndex(f, pairs);
    if (only.empty() || only == "handover") benchHandover(f, pairs);
    std::error_code ignored;
    fs::remove_all(f.root, ignored);
    return 0;
}
