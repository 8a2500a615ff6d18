// Bundle benchmarks, with their data made at run time in a temporary directory:
//  - unpacking a realistic ~50 MB bundle (a stored video, pictures, deflated sounds) through
//    MediaBundles::unzipFile, against Info-ZIP `unzip -P` on the same archive;
//  - merging a 10,000-bundle manifest and saving the index file, against parsing the same
//    document alone; reloading that index, against reading its bytes alone.
// Prints each pair's ratio at the end. Run: build/bench/bundles/bundles_bench
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/bundles/BundleIndexFile.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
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
                  "<int id=\"MaxDownloadTimeMs\" value=\"30\"/></config>");
        engine::FileUtils::getInstance().setSearchPaths({(x.root / "assets").string()});
        engine::FileUtils::getInstance().setWritablePath((x.root / "data").string());
        DesktopPlatform::Options options;
        options.offline = true;
        options.analyticsFile = (x.root / "analytics.jsonl").string();
        System::getInstance()->init(std::make_unique<DesktopPlatform>(options));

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

void BM_UnpackUnzipFile(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path out = f.root / "out-ours";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (!System::getInstance()->mediaBundles->unzipFile(f.archive.c_str(), out.string()))
            state.SkipWithError("unzipFile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bundleBytes));
}

void BM_UnpackInfoZip(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path out = f.root / "out-infozip";
    const std::string command = "unzip -q -o -P '" + kPassword + "' '" + f.archive.string() + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip -P failed (is unzip installed?)");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bundleBytes));
}

void BM_ManifestMergeAndSave10k(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        MediaBundles catalogue;
        catalogue.loadManifest(f.manifest);
        catalogue.saveBundleInfo();
        benchmark::DoNotOptimize(catalogue.bundles.size());
    }
}

void BM_ManifestParseOnly10k(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        doc.Parse(f.manifest.data(), f.manifest.size());
        benchmark::DoNotOptimize(doc.FirstChildElement());
    }
}

void BM_IndexReload10k(benchmark::State& state) {
    Fixture& f = fixture();
    {
        MediaBundles catalogue;
        catalogue.loadManifest(f.manifest);
        catalogue.saveBundleInfo();
    }
    for (auto _ : state) {
        MediaBundles catalogue;
        if (!catalogue.loadBundleInfo() || catalogue.bundles.size() != 10000) state.SkipWithError("reload failed");
    }
}

void BM_IndexReadBytesOnly10k(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(BundleIndexFile::read(MediaBundles::bundleInfoFile()));
}

BENCHMARK(BM_UnpackUnzipFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UnpackInfoZip)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ManifestMergeAndSave10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParseOnly10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexReload10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexReadBytesOnly10k)->Unit(benchmark::kMillisecond);

// Keeps every run's real time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void printRatio(const char* what, const std::string& ours, const std::string& reference) {
        if (times.count(ours) && times.count(reference))
            std::printf("%-44s %.2f  (%s / %s)\n", what, times[ours] / times[reference], ours.c_str(), reference.c_str());
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture& f = fixture();
    std::printf("bundle: %.1f MB unpacked, archive %.1f MB\n", f.bundleBytes / 1048576.0,
                fs::file_size(f.archive) / 1048576.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (below 1: ours is faster)\n");
    reporter.printRatio("unpack: unzipFile vs unzip -P", "BM_UnpackUnzipFile", "BM_UnpackInfoZip");
    reporter.printRatio("manifest: merge+save vs parse only", "BM_ManifestMergeAndSave10k", "BM_ManifestParseOnly10k");
    reporter.printRatio("index: reload vs read bytes only", "BM_IndexReload10k", "BM_IndexReadBytesOnly10k");
    std::error_code ignored;
    fs::remove_all(f.root, ignored);
    return 0;
}
