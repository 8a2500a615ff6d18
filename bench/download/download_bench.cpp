// download_bench: a 100 MB archive fetched from nginx on 127.0.0.1, alternately by the app's
// own path (HttpBundleAccess over the engine's HttpClient into the temporary file, progress
// notices delivered on the main thread while it draws frames) and by `curl -s -o`, run for run
// (ABAB…). Prints min and median seconds of each and the ratio of our median throughput to
// curl's (above 1: ours is faster). The data is made at run time in a temporary directory.
// Ours checks the archive's SHA-256 and size as a signed manifest asks (hashed while the bytes
// arrive). Each round also fetches the archive by our path without the check (what an
// unsigned site gets), so a second line prints what the check costs: min and median seconds
// of both, ratio = checked median ÷ unchecked median (1: the check is free), and, as
// information, the SHA-256 of the archive in memory on one core: the check's floor (a
// transfer faster than that cannot be checked as fast as it arrives).
// Every download must have fetched the archive's exact bytes; the bench exits with 1 otherwise.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/ContentSignature.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/IBundleAccessResponse.h"
#include "Classes/platform/desktop/DesktopPlatform.h"
#include "Classes/system/System.h"
#include "engine/io/FileUtils.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/SceneManager.h"
#include "tests/unit/bundles/NginxServer.h"

// main writes a random archive and a config into a fresh temporary tree, sets up the file paths
// and the platform, then serves the archive from a local nginx. Each pass times curl() as a child
// process, then ours(), which starts a transfer and draws frames until the shared Receiver reports
// an end. Both return wall-clock seconds, which summarise() reduces to minimum and median. A
// failed transfer ends the process, so no partial set of timings is ever printed.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kArchiveBytes = 100u << 20;
using Clock = std::chrono::steady_clock;

// Receives what the app's catalogue would: progress and the finished archive.
class Receiver : public IBundleAccessResponse {
public:
    void parseManifest(const char*) override {}
    void unpackBundle(std::string, const char* archivePath) override {
        done = ok = true;
        archive = archivePath;
    }
    void downloadUpdate(std::string, float progress) override {
        ++notices;
        last = progress;
    }
    void downloadFailed(std::string) override { done = true; }
    bool done = false, ok = false;
    std::string archive;
    size_t notices = 0;
    float last = 0;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One download through the app's path, with the main thread drawing frames meanwhile.
double ours(HttpBundleAccess& access, Receiver& receiver, const ExpectedArchive& expected) {
    receiver = Receiver{};
    const auto start = Clock::now();
    access.getBundle("BIG", "1", "big.zip", static_cast<unsigned>(kArchiveBytes), expected);
    for (int frame = 0; frame < 200000 && !receiver.done; ++frame) {
        engine::SceneManager::getInstance().drawFrame(1.f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double s = seconds(Clock::now() - start);
    if (!receiver.ok || receiver.last != 1.0f) {
        std::fprintf(stderr, "download_bench: our download failed\n");
        std::exit(1);
    }
    return s;
}

double curl(const std::string& url, const fs::path& out) {
    const std::string o = out.string();
    const char* argv[] = {"curl", "-s", "-o", o.c_str(), url.c_str(), nullptr};
    // The clock starts before the spawn, so curl's time includes process start-up and exit.
    const auto start = Clock::now();
    pid_t pid = -1;
    int status = -1;
    // Short-circuiting matters: waitpid runs only once the spawn has set pid. A zero status means
    // a normal exit with code 0.
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || status != 0) {
        std::fprintf(stderr, "download_bench: curl failed (is it installed?)\n");
        std::exit(1);
    }
    return seconds(Clock::now() - start);
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exits with 1 unless `path` holds the served archive's bytes.
void expectArchive(const fs::path& path, const std::string& served, const char* side) {
    if (fileBytes(path) != served) {
        std::fprintf(stderr, "download_bench: %s did not fetch the archive's bytes (%s)\n", side,
                     path.c_str());
        std::exit(1);
    }
}

struct Summary {
    double min, median;
};
Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one sample. With 10 sorted samples the median is the mean of v[4] and v[5];
    // with 9 it is v[4].
    return {v.front(), v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2};
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!trel_test::NginxServer::installed()) {
        std::fprintf(stderr, "download_bench: nginx is not installed\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "trel-download-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "assets/commons");
    fs::create_directories(root / "site");
    std::ofstream(root / "assets/commons/config.xml")
        << "<config><string id=\"BundlesSite\" value=\"http://127.0.0.1:9\"/>"
           "<string id=\"ZipPassword\" value=\"unused\"/><int id=\"MaxCacheSize\" value=\"1000000000\"/>"
           "<int id=\"MaxDownloadTimeMs\" value=\"120000\"/><string id=\"ContentKey\" value=\"\"/>"
           "<string id=\"ContentCaFile\" value=\"\"/></config>";
    {
        std::mt19937_64 rng(11);
        std::vector<uint64_t> words(kArchiveBytes / 8);
        for (auto& w : words) w = rng();
        std::ofstream(root / "site/big.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(kArchiveBytes));
    }
    engine::FileUtils::getInstance().setSearchPaths({(root / "assets").string()});
    engine::FileUtils::getInstance().setWritablePath((root / "data").string());
    fs::create_directories(root / "data");
    DesktopPlatform::Options options;
    options.offline = true;
    options.analyticsFile = (root / "analytics.jsonl").string();
    System::getInstance()->init(std::make_unique<DesktopPlatform>(options));
    AppBundles::create();

    {
        trel_test::NginxServer nginx(root / "site", root / "nginx");
        if (!nginx.ok()) {
            std::fprintf(stderr, "download_bench: nginx did not start: %s\n", nginx.errorLog().c_str());
            return 1;
        }
        Receiver receiver;
        engine::RefPtr<HttpBundleAccess> access(
            new HttpBundleAccess(&receiver, nginx.url(), AppBundles::environment()));
        access->release();
        ExpectedArchive checked;
        checked.sha256 = content_signature::sha256OfFile((root / "site/big.zip").string()).value();
        checked.bytes = static_cast<long long>(kArchiveBytes);
        checked.required = true;
        std::vector<double> oursTimes, uncheckedTimes, curlTimes, hashTimes;
        size_t notices = 0;
        const std::string served = fileBytes(root / "site/big.zip");
        for (int i = 0; i < pairs; ++i) {
            curlTimes.push_back(curl(nginx.url() + "/big.zip?s=1", root / "curl.out"));
            expectArchive(root / "curl.out", served, "curl");
            // Checked and unchecked take turns at going first.
            for (int turn = 0; turn < 2; ++turn) {
                const bool check = (turn == 0) == (i % 2 == 0);
                (check ? oursTimes : uncheckedTimes)
                    .push_back(ours(*access, receiver, check ? checked : ExpectedArchive{}));
                expectArchive(receiver.archive, served, check ? "ours" : "ours unchecked");
                if (check) notices = receiver.notices;
            }
            const auto start = Clock::now();
            content_signature::Sha256 alone;
            alone.update(served.data(), served.size());
            if (alone.hexDigest() != checked.sha256) {
                std::fprintf(stderr, "download_bench: the SHA-256 alone differs\n");
                return 1;
            }
            hashTimes.push_back(seconds(Clock::now() - start));
        }
        const Summary a = summarise(curlTimes), b = summarise(oursTimes),
                      u = summarise(uncheckedTimes);
        const double mb = kArchiveBytes / 1e6;
        std::printf(
            "download %zu MB (SHA-256 checked), %d pairs: curl -s -o min %.3f s median %.3f s "
            "(%.0f MB/s); "
            "ours min %.3f s median %.3f s (%.0f MB/s, %zu progress notices); ratio=%.3f\n",
            kArchiveBytes >> 20, pairs, a.min, a.median, mb / a.median, b.min, b.median,
            mb / b.median, notices, a.median / b.median);
        std::printf(
            "download %zu MB, the check's cost, %d pairs: unchecked min %.3f s median %.3f s; "
            "SHA-256 checked min %.3f s median %.3f s; ratio=%.3f\n",
            kArchiveBytes >> 20, pairs, u.min, u.median, b.min, b.median, b.median / u.median);
        const Summary h = summarise(hashTimes);
        std::printf(
            "download %zu MB, SHA-256 alone in memory on one core (information): "
            "min %.3f s median %.3f s (%.0f MB/s)\n",
            kArchiveBytes >> 20, h.min, h.median, mb / h.median);
        engine::HttpClient::getInstance().shutdown();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
