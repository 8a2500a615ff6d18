/*
 * Writes an encrypted zip archive front to back, without seeking back. Each add() checksums,
 * compresses and encrypts one file in memory, writes its local header and data, and keeps an Entry
 * with the sizes and position. finish() turns those entries into the central directory and closes
 * the file, so it comes last and once. The running offset links the two, as it gives each entry's
 * position and the directory's start. The first failure sticks and makes later calls return false.
 */
#include "tools/bundle/ZipWriter.h"

#include <zlib.h>

#include <random>

#include "Classes/bundles/ZipCipher.h"

namespace {

// Sizes and offsets must stay below this value, since a 32-bit field holding 0xffffffff is the
// zip64 marker.
constexpr uint64_t kLimit = 0xffffffffu;
// A fixed DOS timestamp (1980-01-01 00:00) keeps archives of the same files comparable.
constexpr uint16_t kDosTime = 0;
// Packed as year since 1980 << 9, month << 5, day: January 1st, 1980 gives 0 + 32 + 1 = 33.
constexpr uint16_t kDosDate = (1 << 5) | 1;
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagUtf8 = 1u << 11;

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Higher bits of `v` are
// dropped.
void le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void le32(std::vector<uint8_t>& out, uint32_t v) {
    le16(out, v & 0xffffu);
    le16(out, v >> 16);
}

bool deflateRaw(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream s{};
    // Negative window bits make zlib emit a bare deflate stream; zip entries carry no zlib header
    // or checksum.
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case, so that one Z_FINISH call can complete the stream. Any result but
    // Z_STREAM_END counts as failure.
    out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return r == Z_STREAM_END;
}

}  // namespace

ZipWriter::ZipWriter(const std::string& path_, std::string password_)
    : path(path_), password(std::move(password_)) {
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot create " + path);
}

ZipWriter::~ZipWriter() {
    // Still open only when finish() did not get as far as closing it; the file then stays on disk
    // without a complete directory.
    if (file != nullptr) std::fclose(file);
}

// The fields that the local header and the central directory record both carry, from
// "version needed" to the name's length.
void ZipWriter::sharedFields(std::vector<uint8_t>& out, const Entry& e) {
    le16(out, 20);  // version needed: 2.0
    le16(out, e.flags);
    le16(out, e.method);
    le16(out, kDosTime);
    le16(out, kDosDate);
    le32(out, e.crc);
    le32(out, e.compressedSize);
    le32(out, e.size);
    le16(out, static_cast<uint32_t>(e.name.size()));
}

bool ZipWriter::fail(const std::string& message) {
    // The first message is kept, as it names the cause. Returning false lets callers write `return
    // fail(...)`.
    if (failure.empty()) failure = message;
    return false;
}

bool ZipWriter::put(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;  // an empty file's payload: data() may be null
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return fail("cannot write " + path);
    offset += bytes.size();
    return true;
}

bool ZipWriter::add(const std::string& name, const std::vector<uint8_t>& data, Method method) {
    // Also covers a file that could not be created, so put() is not reached with a null `file`.
    if (!failure.empty()) return false;
    if (data.size() >= kLimit || offset >= kLimit) return fail(name + ": too large for a zip archive");
    if (entries.size() >= 0xffffu) return fail("too many entries for a zip archive");
    if (name.empty() || name.size() > 0xffffu) return fail("bad entry name");

    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
    std::vector<uint8_t> payload;
    uint16_t zipMethod = 0;
    if (method == Method::Deflate && !data.empty()) {
        if (!deflateRaw(data, payload)) return fail(name + ": compression failed");
        zipMethod = Z_DEFLATED;
    }
    // Stored when asked for, when empty, or when deflate gains nothing: 10 bytes that deflate to
    // 12 are written as the original 10.
    if (zipMethod == 0 || payload.size() >= data.size()) {
        payload = data;
        zipMethod = 0;
    }

    // Encryption header (11 random bytes and the CRC's high byte as the check byte), then
    // the encrypted data.
    ZipCipher cipher(password);
    std::random_device random;
    uint8_t seed[ZipCipher::kHeaderSize - 1];
    for (uint8_t& b : seed) b = static_cast<uint8_t>(random());
    uint8_t header[ZipCipher::kHeaderSize];
    // The header goes through the cipher before the data, because the keys change with every byte
    // and a reader decrypts in this same order.
    cipher.makeHeader(header, seed, static_cast<uint8_t>(crc >> 24));
    cipher.encrypt(payload.data(), payload.size());
    // Checked again because the header counts towards the compressed size, so stored data just
    // under the limit can pass the first check and fail here.
    if (payload.size() + ZipCipher::kHeaderSize >= kLimit) return fail(name + ": too large for a zip archive");

    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // `offset` is read before anything is written, so it points at this entry's local header. The
    // CRC and `size` describe the plain data.
    Entry e{name, static_cast<uint16_t>(kFlagEncrypted | (ascii ? 0 : kFlagUtf8)), zipMethod, crc,
            static_cast<uint32_t>(payload.size() + ZipCipher::kHeaderSize), static_cast<uint32_t>(data.size()),
            static_cast<uint32_t>(offset)};

    std::vector<uint8_t> local;
    le32(local, 0x04034b50u);
    sharedFields(local, e);
    le16(local, 0);  // extra field length
    local.insert(local.end(), name.begin(), name.end());
    local.insert(local.end(), header, header + ZipCipher::kHeaderSize);
    if (!put(local) || !put(payload)) return false;
    entries.push_back(std::move(e));
    return true;
}

bool ZipWriter::finish() {
    if (!failure.empty()) return false;
    const uint64_t directoryStart = offset;
    std::vector<uint8_t> directory;
    for (const Entry& e : entries) {
        le32(directory, 0x02014b50u);
        // The high byte names the system, which tells readers to take the upper half of the
        // external attributes as a Unix mode.
        le16(directory, (3u << 8) | 20u);  // made by: Unix, 2.0
        sharedFields(directory, e);
        le16(directory, 0);  // extra
        le16(directory, 0);  // comment
        le16(directory, 0);  // disk
        le16(directory, 0);  // internal attributes
        le32(directory, 0100644u << 16);  // external: a regular file, rw-r--r--
        le32(directory, e.offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    if (directoryStart + directory.size() >= kLimit) return fail("archive too large for a zip archive");
    std::vector<uint8_t> end;
    le32(end, 0x06054b50u);
    le16(end, 0);
    le16(end, 0);
    // The entry count appears twice, for this disk and for the whole archive; with a single disk
    // they are equal.
    le16(end, static_cast<uint32_t>(entries.size()));
    le16(end, static_cast<uint32_t>(entries.size()));
    le32(end, static_cast<uint32_t>(directory.size()));
    le32(end, static_cast<uint32_t>(directoryStart));
    le16(end, 0);  // comment
    if (!put(directory) || !put(end)) return false;
    // Closing flushes buffered bytes, so a full disk may show only here. `file` is cleared either
    // way, or the destructor would close it twice.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return closed || fail("cannot write " + path);
}
