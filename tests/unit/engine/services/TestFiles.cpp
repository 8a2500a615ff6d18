/*
 * Builds the sound files the audio tests need byte by byte in memory and writes them out in one
 * go, so no binary fixtures have to be stored. The put helpers append little-endian fields to a
 * byte vector, the WAV and MP3 writers assemble their formats with it, and save() is the one place
 * that touches the disk. A failed write throws, which stops a test before it runs on a missing
 * file.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace services_test {

namespace {
// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies exactly four characters without a terminator, so `tag` must hold at least four.
void putTag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both
    // opening and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trel-services-XXXXXX");
    // mkdtemp() replaces the six X in place, which is why it gets the string's own writable
    // buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in `ec` instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(_path, ec);
}

void writeWav(const std::string& path, double seconds, int sampleRate, int channels,
              int bitsPerSample) {
    const uint32_t bytesPerSample = uint32_t(bitsPerSample / 8);
    const uint32_t frames = uint32_t(std::lround(seconds * sampleRate));
    // For 0.3 s at 8000 Hz, mono, 16-bit: 2400 frames * 1 * 2 = 4800 bytes.
    const uint32_t dataSize = frames * uint32_t(channels) * bytesPerSample;
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36.
    put32(b, 36 + dataSize);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, uint32_t(channels));
    put32(b, uint32_t(sampleRate));
    put32(b, uint32_t(sampleRate) * uint32_t(channels) * bytesPerSample);
    put16(b, uint32_t(channels) * bytesPerSample);
    put16(b, uint32_t(bitsPerSample));
    putTag(b, "data");
    put32(b, dataSize);
    for (uint32_t i = 0; i < frames; ++i) {
        const double s = 0.2 * std::sin(2 * M_PI * 440.0 * i / sampleRate);
        for (int c = 0; c < channels; ++c) {
            // 8-bit WAV samples are unsigned around 128, 16-bit ones are signed around 0.
            if (bytesPerSample == 1)
                b.push_back(uint8_t(128 + std::lround(s * 127)));
            else
                put16(b, uint16_t(int16_t(std::lround(s * 32767))));
        }
    }
    save(path, b);
}

void writeMp3(const std::string& path, int frames, bool id3Tag, bool xingFrame) {
    // 128 kbit/s at 44.1 kHz: 144 * 128000 / 44100 = 417 bytes without padding.
    constexpr size_t kFrameLength = 417;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 L3, no CRC, joint stereo
    std::vector<uint8_t> b;
    if (id3Tag) {
        const uint8_t tag[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};  // 20 bytes of tag body
        b.insert(b.end(), tag, tag + 10);
        b.insert(b.end(), 20, 0);
    }
    auto frame = [&](bool xing) {
        // Taken before the header is appended, so the resize gives each frame exactly 417 bytes,
        // header included.
        const size_t start = b.size();
        b.insert(b.end(), header, header + 4);
        b.resize(start + kFrameLength, 0);  // zero side information: silence
        // The Xing mark sits after the 4-byte header and the 32 bytes of stereo side information.
        if (xing) std::copy_n("Xing", 4, b.begin() + std::ptrdiff_t(start + 4 + 32));
    };
    if (xingFrame) frame(true);
    for (int i = 0; i < frames; ++i) frame(false);
    save(path, b);
}

size_t countOccurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    // Advancing by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
    return n;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    save(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace services_test
