// memory_bench: the app's resident memory on the headless tour that scripts/run takes (the
// same screens, taps and screenshots), at 2048 × 1536, offline (the tour waits for no bundle).
// Each run is one process: after start-up it notes the home screen's resident memory, takes
// the whole tour once, then the tour without the grown-ups' screens `tours` times, noting the
// memory after each. Printed, over the runs (min and median of each ratio):
//   memory peak  = highest resident memory during the whole tour ÷ the home screen's
//   memory drift = resident memory after the last repeated tour ÷ after the first
// Data and screenshots go to a temporary directory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tour of scripts/run from the home screen back to it, without its wait for the
// thumbnails bundle (the app runs offline here). Its first part passes the grown-ups' gate,
// whose rule is drawn at random: the drags fit the first rule of a run seeded with 1 only,
// so the repeated tours leave that part out.
const char* kGrownUps = R"(tap @forParents
wait 0.5
screenshot 02-grown-ups-gate.png
drag 250 400 750 400 0.3
wait 0.2
drag 750 400 250 400 0.3
expect scene ForParentsScene
screenshot 03-for-parents.png
tap @credits
expect scene CreditsScene
wait 3
screenshot 04-credits.png
key back
expect scene ForParentsScene
tap @home
wait 1
screenshot 05-transition.png
expect scene HomeScene
)";
const char* kTour = R"(wait 3
screenshot 06-home.png
tap @moreApps
expect scene MoreAppsScene
wait 1
screenshot 07-more-apps.png
key back
expect scene HomeScene
tap @games
expect scene ParkSelectorScene
wait 1.5
screenshot 08-park-selector.png
tap @home
expect scene HomeScene
tap @video
expect scene VideoPlayerScene
wait 1.5
screenshot 09-stories.png
tap @home
expect scene HomeScene
tap @clip
expect scene ClipsScene
wait 1.5
screenshot 10-clips.png
tap @home
expect scene HomeScene
)";

struct Run {
    double peak = 0, drift = 0;
};

// One process: the ratios, or false when the app failed.
bool runOnce(const fs::path& dir, int tours, Run& out) {
    std::string script = "wait catalogue\nwait 1.6\nscreenshot 01-splash.png\nwait 3.6\n"
                         "expect scene HomeScene\nmemory home\n";
    script += std::string(kGrownUps) + kTour + "memory whole\n";
    for (int i = 1; i <= tours; ++i) script += std::string(kTour) + "memory tour" + std::to_string(i) + "\n";
    std::ofstream(dir / "tour.trel") << script;
    fs::remove_all(dir / "data");
    const std::string command = "cd '" + dir.string() + "' && '" TREL_BINARY "' --headless --offline --size 2048x1536"
                                " --seed 1 --script tour.trel --data data --analytics analytics.jsonl 2>/dev/null";
    FILE* app = ::popen(command.c_str(), "r");
    if (!app) return false;
    std::map<std::string, std::pair<long, long>> marks;  // label → (rss, peak) in KiB
    char line[512];
    while (std::fgets(line, sizeof line, app)) {
        char label[64];
        long rss = 0, peak = 0;
        if (std::sscanf(line, "memory %63s rss=%ld peak=%ld", label, &rss, &peak) == 3) marks[label] = {rss, peak};
    }
    const int status = ::pclose(app);
    const std::string last = "tour" + std::to_string(tours);
    if (status != 0 || !marks.count("home") || !marks.count("whole") || !marks.count("tour1") || !marks.count(last))
        return false;
    out.peak = double(marks["whole"].second) / double(marks["home"].first);
    out.drift = double(marks[last].first) / double(marks["tour1"].first);
    std::printf("  run: home %ld KiB, peak in the whole tour %ld KiB; after repeated tour 1 %ld KiB, after tour %d %ld KiB\n",
                marks["home"].first, marks["whole"].second, marks["tour1"].first, tours, marks[last].first);
    std::fflush(stdout);
    return true;
}

std::pair<double, double> minMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int tours = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    std::string pattern = (fs::temp_directory_path() / "trel-memory-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    std::vector<double> peaks, drifts;
    for (int i = 0; i < runs; ++i) {
        Run r;
        if (!runOnce(dir, tours, r)) {
            std::fprintf(stderr, "memory_bench: the headless tour failed (see %s)\n", dir.c_str());
            return 1;
        }
        peaks.push_back(r.peak);
        drifts.push_back(r.drift);
    }
    const auto [peakMin, peakMedian] = minMedian(peaks);
    const auto [driftMin, driftMedian] = minMedian(drifts);
    std::printf("memory peak (2048x1536, %d runs): whole-tour peak / home RSS min %.3f median %.3f ratio=%.3f\n", runs,
                peakMin, peakMedian, peakMedian);
    std::printf("memory drift (%d tours a run, %d runs): last / first tour RSS min %.3f median %.3f ratio=%.3f\n",
                tours, runs, driftMin, driftMedian, driftMedian);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
