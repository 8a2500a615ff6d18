// Screen changes in one headless process (the bounded form of bench/soak): no
// crash, every change reaching its scene, and memory flat after warm-up: the highest resident
// size over the last tenth of the changes within 5 % of the highest over the first tenth.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/soak/Soak.h"

namespace {

namespace fs = std::filesystem;

// Three hundred changes: ten rounds of the tour, a round in each tenth. The tour's first round
// is the warm-up (every screen's first visit); memory that grows with the changes shows as a
// last tenth above the first one (before the fix the resident size grew by some 15 % over the
// first ten rounds).
TEST(Soak, ThreeHundredScreenChangesEndWellWithMemoryFlatAfterWarmUp) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kChanges = 60;  // memory is not judged there (below): two rounds suffice
#else
    constexpr long kChanges = 300;
#endif
    std::string pattern = (fs::temp_directory_path() / "trel-soak-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const trel_soak::Result result = trel_soak::run(kChanges, dir, 600);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const long first = trel_soak::peakKb(result.samples, 0, kChanges / 10);
    const long last = trel_soak::peakKb(result.samples, kChanges - kChanges / 10, kChanges + 1);
    ASSERT_GT(first, 0);
    ASSERT_GT(last, 0);
    std::printf("first tenth's peak %ld KiB, last tenth's %ld KiB\n", first, last);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine and brings its own allocator: the
    // resident size says nothing about the app's there. The run itself must still end well.
    std::printf("memory not judged under AddressSanitizer\n");
#else
    EXPECT_LE(last, first + first / 20)
        << "first tenth's peak " << first << " KiB, last tenth's " << last << " KiB";
#endif
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
