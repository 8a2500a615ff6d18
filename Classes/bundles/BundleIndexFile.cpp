#include "Classes/bundles/BundleIndexFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

class Writer {
public:
    void u32(uint32_t v) {
        // Shifts give the same bytes on any host: 18 becomes 12 00 00 00 in hex.
        const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        bytes.insert(bytes.end(), le, le + 4);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void byte(uint8_t v) { bytes.push_back(v); }
    void flag(bool v) { byte(v ? 1 : 0); }
    void text(const std::string& s) {
        // The length counts the closing 0: "ab" is written as 3, 'a', 'b', 0, seven bytes in all.
        u32(static_cast<uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

// Every read checks what is left of the buffer first.
class Reader {
public:
    // Keeps a reference, so the buffer must outlive the reader.
    explicit Reader(const std::vector<uint8_t>& data) : bytes(data) {}

    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        // Widened before the shift: as a plain int, a top byte of 0x80 or more would be shifted
        // into the sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool byte(uint8_t& v) {
        if (left() < 1) return false;
        v = bytes[pos++];
        return true;
    }
    bool flag(bool& v) {
        uint8_t b = 0;
        if (!byte(b)) return false;
        v = b != 0;
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        // The length word is already consumed here, so left() counts only what follows it. A
        // length of 0 passes and gives an empty string.
        if (!u32(n) || n > left()) return false;
        const auto* begin = reinterpret_cast<const char*>(bytes.data() + pos);
        // Without a 0 among the n bytes, all of them are the text. The position moves on by n
        // either way, so the next field is read from its right place.
        s.assign(begin, std::find(begin, begin + n, '\0'));
        pos += n;
        return true;
    }
    // Cannot wrap below zero, as each read checks before it advances `pos`.
    size_t left() const { return bytes.size() - pos; }

private:
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
};

// Bytes of a record with empty texts and no attributes: five texts, four flags and the reserved
// byte, three integers, the attribute count. Reserving count records only when that many fit
// the bytes left keeps a damaged count from allocating beyond the file's size.
constexpr size_t kSmallestRecord = 5 * 5 + 5 + 3 * 4 + 4;

bool readRecord(Reader& in, BundleIndexFile::Record& record) {
    BundleInfo& info = record.info;
    uint32_t attributeCount = 0;
    if (!(in.text(info.id) && in.text(info.file) && in.text(info.type) && in.flag(info.autoload) &&
          in.flag(info.unpacked) && in.text(info.serial) && in.i32(info.priority) &&
          in.i32(info.uncompressedSize) && in.i32(info.lastUsed) && in.text(info.online) &&
          in.byte(record.reserved) && in.flag(info.local) && in.flag(info.updatable) &&
          in.u32(attributeCount)))
        return false;
    // No more than the bytes left can hold (two empty texts take 10 bytes).
    info.attributes.reserve(std::min<size_t>(attributeCount, in.left() / 10));
    for (uint32_t i = 0; i < attributeCount; ++i) {
        std::string key, value;
        if (!in.text(key) || !in.text(value)) return false;
        info.attributes.insert_or_assign(key, std::move(value));
    }
    return true;
}

}  // namespace

std::vector<uint8_t> BundleIndexFile::encode(int32_t maxCacheSize,
                                             const std::map<std::string, BundleInfo>& bundles) {
    // The exact size first: one allocation for the whole index.
    const auto textSize = [](const std::string& t) { return 4 + t.size() + 1; };
    size_t size = 12;
    for (const auto& [id, info] : bundles) {
        size += textSize(info.id) + textSize(info.file) + textSize(info.type) + textSize(info.serial) +
                textSize(info.online) + 2 + 12 + 3 + 4;
        for (const auto& [key, value] : info.attributes) size += textSize(key) + textSize(value);
    }
    Writer out;
    out.bytes.reserve(size);
    out.i32(kVersion);
    out.i32(maxCacheSize);
    out.u32(static_cast<uint32_t>(bundles.size()));
    for (const auto& [id, info] : bundles) {
        out.text(info.id);
        out.text(info.file);
        out.text(info.type);
        out.flag(info.autoload);
        out.flag(info.unpacked);
        out.text(info.serial);
        out.i32(info.priority);
        out.i32(info.uncompressedSize);
        out.i32(info.lastUsed);
        out.text(info.online);
        out.byte(0);  // reserved
        out.flag(info.local);
        out.flag(info.updatable);
        out.u32(static_cast<uint32_t>(info.attributes.size()));
        for (const auto& [key, value] : info.attributes) {
            out.text(key);
            out.text(value);
        }
    }
    return std::move(out.bytes);
}

BundleIndexFile::Status BundleIndexFile::decode(const std::vector<uint8_t>& bytes, Contents& out) {
    Reader in(bytes);
    out = Contents{};
    if (!in.i32(out.version)) return Status::Damaged;
    if (out.version != kVersion) return Status::OtherVersion;
    uint32_t count = 0;
    if (!in.i32(out.maxCacheSize) || !in.u32(count)) return Status::Damaged;
    out.records.reserve(std::min<size_t>(count, in.left() / kSmallestRecord));
    for (uint32_t i = 0; i < count; ++i) {
        Record record;
        if (!readRecord(in, record)) return Status::Damaged;
        out.records.push_back(std::move(record));
    }
    return Status::Ok;
}

std::optional<std::vector<uint8_t>> BundleIndexFile::read(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t piece[16384];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + n);
    // fread answers 0 both at the end and on an error; only ferror tells them apart. An empty file
    // gives an empty vector, not nullopt.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return data;
}

bool BundleIndexFile::write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // In the same directory, hence on the same file system, as rename needs.
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // `ok` stands last in these lines so that each call runs even after a failure, above all
    // fclose. The data goes from the stdio buffer to the system, then to the disk, before the
    // rename makes it visible under `path`.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
