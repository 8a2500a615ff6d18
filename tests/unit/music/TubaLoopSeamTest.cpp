// The tuba's notes loop while a key is held: decoded as the app decodes them (SDL_mixer at
// the mixer's rate), each must run on from its last sample into its first without a gap of
// silence (an encoder's delay or padding left in) and without a click (a jump larger than the
// tone's own steps).
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class TubaLoops : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 512), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

double rms(const std::vector<double>& x, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

TEST_P(TubaLoops, DecodedLoopHasNoGapAndNoClickAtItsSeam) {
    const std::string file = std::string(TREL_SOURCE_DIR) + "/content/PARK_MUSIC/tuba/snd/key" +
                             std::to_string(GetParam()) + ".mp3";
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
    std::vector<double> x(samples, samples + chunk->alen / 2);
    Mix_FreeChunk(chunk);
    ASSERT_GT(x.size(), 30000u);

    // No silence at either end: the first and last 10 ms are as loud as the whole.
    const size_t edge = 441;
    const double whole = rms(x, 0, x.size());
    EXPECT_GT(rms(x, 0, edge), 0.5 * whole);
    EXPECT_GT(rms(x, x.size() - edge, edge), 0.5 * whole);

    // The step from the last sample to the first is no larger than the tone's own steps.
    double largest = 0;
    for (size_t i = 1; i < x.size(); ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    const double seam = std::fabs(x.front() - x.back());
    EXPECT_LE(seam, 1.2 * largest) << "seam " << seam << ", largest step " << largest;
    // And the waveform bends at the seam no more than anywhere inside: its second difference
    // there is within the largest one of the loop.
    double bend = 0;
    for (size_t i = 2; i < x.size(); ++i)
        bend = std::max(bend, std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]));
    const double seamBend = std::fabs(x.front() - 2 * x.back() + x[x.size() - 2]);
    EXPECT_LE(seamBend, 1.2 * bend)
        << "bend at the seam " << seamBend << ", largest inside " << bend;
}

INSTANTIATE_TEST_SUITE_P(EveryKey, TubaLoops, ::testing::Values(0, 1, 2, 3));

}  // namespace
