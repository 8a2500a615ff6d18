#pragma once
// Writes a zip archive whose entries are encrypted with the zip format's traditional password
// encryption (ZipCipher), deflated with zlib or stored. No zip64: an archive, or an entry,
// of 4 GiB or more, or more than 65,535 entries, is refused. Readable by Info-ZIP `unzip -P`
// and by the app's catalogue.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZipWriter {
public:
    enum class Method { Store, Deflate };

    /// Creates (or cuts) the archive at `path`; check error() afterwards.
    ZipWriter(const std::string& path, std::string password);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// One file entry named `name` ("/" separators). Deflate falls back to Store when it does
    /// not make the data smaller. False (see error()) on failure.
    bool add(const std::string& name, const std::vector<uint8_t>& data, Method method);
    /// Writes the central directory and closes the file.
    bool finish();
    /// "" while everything went well.
    const std::string& error() const { return failure; }

private:
    struct Entry {
        std::string name;
        uint16_t flags;
        uint16_t method;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t size;
        uint32_t offset;
    };
    static void sharedFields(std::vector<uint8_t>& out, const Entry& e);
    bool fail(const std::string& message);
    bool put(const std::vector<uint8_t>& bytes);

    std::FILE* file = nullptr;
    std::string path;
    std::string password;
    std::vector<Entry> entries;
    uint64_t offset = 0;
    std::string failure;
};
