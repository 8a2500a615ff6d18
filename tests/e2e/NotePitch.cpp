// Checks what a recording of the app's sound holds: the last notes played, in order, each with
// its fundamental(s) within 1 % of the pitch named.
//
//   e2e-note-pitch FILE RATE CHANNELS NOTES...
// FILE is raw signed 16-bit little-endian audio (SDL's disk audio driver writes the device's
// samples so) at RATE Hz with CHANNELS interleaved channels. Each NOTES argument is one
// onset: a note name ("C5", "F#4") or several joined by "+" for a chord ("C5+E5+G5").
//
// An onset is a 10 ms block louder than a threshold after at least 300 ms of near silence;
// the last onsets of the recording are matched to the arguments. In a window of 300 ms from
// 30 ms after the onset, the spectrum (Hann window, evaluated on a fine grid) must peak within
// 1 % of every named pitch, each peak strong beside the window's strongest, and there must be
// no comparable energy an octave below the lowest named pitch (so the named pitch is the
// fundamental, not a harmonic). Prints one line per onset; exit status 0 when all match.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

double noteFrequency(const std::string& name) {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const std::string pitch = name.substr(0, name.size() - 1);
    const int octave = name.back() - '0';
    for (int i = 0; i < 12; ++i)
        if (pitch == names[i]) return 440.0 * std::pow(2.0, (12 * (octave + 1) + i - 69) / 12.0);
    std::cerr << "unknown note " << name << "\n";
    std::exit(2);
}

/// Magnitude of the Hann-windowed signal at frequency f (a single DFT term).
double magnitude(const std::vector<double>& x, double rate, double f) {
    double re = 0, im = 0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i) / (n - 1));
        const double a = 2 * PI * f * static_cast<double>(i) / rate;
        re += w * x[i] * std::cos(a);
        im -= w * x[i] * std::sin(a);
    }
    return std::hypot(re, im);
}

/// The strongest frequency within ±3 % of f, on a 0.05 % grid, and its magnitude.
std::pair<double, double> peakNear(const std::vector<double>& x, double rate, double f) {
    std::pair<double, double> best{f, 0};
    for (double g = f * 0.97; g <= f * 1.03; g += f * 0.0005) {
        const double m = magnitude(x, rate, g);
        if (m > best.second) best = {g, m};
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: e2e-note-pitch FILE RATE CHANNELS NOTES...\n";
        return 2;
    }
    const double rate = std::atof(argv[2]);
    const int channels = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 2;
    }
    in.seekg(0, std::ios::end);
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    std::vector<int16_t> samples(bytes / 2);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    std::vector<double> mono(samples.size() / static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        mono[i] = sum / channels / 32768.0;
    }

    // Onsets: loud 10 ms blocks after 300 ms of near silence.
    const size_t block = static_cast<size_t>(rate / 100);
    std::vector<double> level;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i) sum += mono[i] * mono[i];
        level.push_back(std::sqrt(sum / static_cast<double>(block)));
    }
    const double loud = 0.02, quiet = 0.004;
    // Armed by 300 ms of quiet, an onset is the first loud block after it (a block or two of
    // the attack may lie between the two levels).
    std::vector<size_t> onsets;
    size_t silent = 0;
    bool armed = false;
    for (size_t b = 0; b < level.size(); ++b) {
        if (level[b] > loud && armed) {
            onsets.push_back(b * block);
            armed = false;
        }
        silent = level[b] < quiet ? silent + 1 : 0;
        if (silent >= 30) armed = true;
    }
    const size_t wanted = static_cast<size_t>(argc - 4);
    std::printf("%zu samples, %zu onsets\n", mono.size(), onsets.size());
    if (onsets.size() < wanted) {
        std::printf("fewer onsets than the %zu notes expected\n", wanted);
        return 1;
    }

    bool ok = true;
    const size_t window = static_cast<size_t>(rate * 0.3);
    for (size_t k = 0; k < wanted; ++k) {
        const size_t onset = onsets[onsets.size() - wanted + k];
        const size_t from = onset + static_cast<size_t>(rate * 0.03);
        if (from + window > mono.size()) {
            std::printf("note %zu: the recording ends too soon\n", k + 1);
            return 1;
        }
        const std::vector<double> x(mono.begin() + static_cast<long>(from),
                                    mono.begin() + static_cast<long>(from + window));
        std::string names = argv[4 + k];
        std::vector<double> pitches;
        for (size_t at = 0; at <= names.size();) {
            const size_t plus = std::min(names.find('+', at), names.size());
            pitches.push_back(noteFrequency(names.substr(at, plus - at)));
            at = plus + 1;
        }
        // The window's strongest component between 80 Hz and 5 kHz (a 1 % grid is enough to
        // find its size).
        double strongest = 0;
        for (double g = 80; g < 5000; g *= 1.01)
            strongest = std::max(strongest, magnitude(x, rate, g));
        std::printf("note %zu at %.2f s (%s):", k + 1, static_cast<double>(onset) / rate,
                    names.c_str());
        for (double f : pitches) {
            const auto [found, size] = peakNear(x, rate, f);
            const double error = std::fabs(found - f) / f;
            const bool match = error < 0.01 && size > 0.25 * strongest;
            std::printf(" %.1f Hz for %.1f (%.2f %%, %.2f of the strongest)%s", found, f,
                        error * 100, size / strongest, match ? "" : " MISMATCH");
            ok = ok && match;
        }
        const double lowest = *std::min_element(pitches.begin(), pitches.end());
        const double below = peakNear(x, rate, lowest / 2).second;
        if (below > 0.25 * strongest) {
            std::printf(" energy an octave below (%.2f) MISMATCH", below / strongest);
            ok = false;
        }
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
