#pragma once
// Small files (sounds and others) written by the tests themselves, in a temporary directory.

#include <cstddef>
#include <filesystem>
#include <string>

namespace services_test {

/// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }
    /// path() / name, as text.
    std::string file(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

/// 16- or 8-bit PCM WAV of `seconds` holding a quiet 440 Hz tone.
void writeWav(const std::string& path, double seconds, int sampleRate = 8000, int channels = 1,
              int bitsPerSample = 16);

/// An MPEG-1 Layer III stream of silent 128 kbit/s 44.1 kHz frames (1152 samples each),
/// optionally behind an ID3v2 tag and with a leading Xing frame that carries no sound.
void writeMp3(const std::string& path, int frames, bool id3Tag = false, bool xingFrame = false);

/// How often `word` occurs in `text` (for counting report lines in captured output).
size_t countOccurrences(const std::string& text, const std::string& word);

/// Any bytes, for files that are not sound.
void writeBytes(const std::string& path, const std::string& bytes);

}  // namespace services_test
