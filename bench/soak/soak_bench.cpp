// The full soak: 10,000 screen changes in one headless trel process (every menu screen a
// child reaches and the nine games). Prints the peak resident size of each thousand changes
// and whether the last thousand stayed within 5 % of the first thousand's peak; exit status 1
// when it did not or the app failed. No anchor to alternate with: it measures one program
// over time.
//   soak_bench [CHANGES]   (default 10000)
#include <cstdio>
#include <cstdlib>

#include "tests/soak/Soak.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const long changes = argc > 1 ? std::atol(argv[1]) : 10000;
    if (changes < 10) {
        std::fprintf(stderr, "soak_bench: CHANGES must be at least 10\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "trel-soak-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const auto start = std::chrono::steady_clock::now();
    const trel_soak::Result result = trel_soak::run(changes, dir, 3 * 3600);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.exitCode != 0) {
        std::fprintf(stderr, "soak_bench: trel ended with %d\n%s\n", result.exitCode,
                     result.output.c_str());
        return 1;
    }
    const long window = changes / 10;
    for (long from = 0; from < changes; from += window)
        std::printf("changes %6ld-%6ld  peak_rss_kib=%ld\n", from, from + window - 1,
                    trel_soak::peakKb(result.samples, from, from + window));
    const long first = trel_soak::peakKb(result.samples, 0, window);
    const long last = trel_soak::peakKb(result.samples, changes - window, changes + 1);
    const bool flat = first > 0 && last <= first + first / 20;
    std::printf(
        "soak changes=%ld seconds=%.1f first_peak_kib=%ld last_peak_kib=%ld %s ratio=%.4f\n",
        changes, seconds, first, last, flat ? "flat" : "GROWING",
        first > 0 ? static_cast<double>(last) / first : 0.0);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return flat ? 0 : 1;
}
