// Unpacking archives: minizip walks the central directory; the entries' bytes are read straight
// from the file, decrypted with our ZipCipher, inflated with zlib and checked against their
// CRC, several entries at once.
#include "Classes/bundles/ArchiveUnpacker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/ZipCipher.h"
#include "Classes/system/EventMessage.h"
#include "engine/base/Log.h"

namespace {

constexpr size_t kNameBuffer = 256;
// Pieces of stored bytes and of inflated output: large, so a 50 MB bundle costs a few
// hundred reads and writes rather than thousands.
constexpr size_t kPiece = 1u << 20;
// Entries unpacked at once, the calling thread's included. An entry larger than a piece has
// a decrypting thread of its own beside it, so at most twice as many threads run.
constexpr unsigned kMaxWorkers = 4;

// An entry name that stays inside the destination (BundleId::isSafeRelativePath: relative,
// no ".." component, no backslash or control character), with no NUL before its recorded end.
bool isSafeEntryName(const char* name, size_t recordedLength) {
    return recordedLength != 0 && std::strlen(name) == recordedLength &&
           BundleId::isSafeRelativePath(name);
}

// One file entry as the walk over the central directory found it: all it takes to unpack
// the entry without minizip, on any thread.
struct PlannedEntry {
    std::string name;
    std::string password;
    uint64_t dataAt = 0;  // first stored byte (the encryption header when encrypted)
    uint64_t storedSize = 0;
    uint64_t size = 0;  // unpacked, as the directory says
    uLong crc = 0;
    int method = 0;
    bool encrypted = false;
};

// What became of one entry. Failures are reported by the caller afterwards, the first one
// in archive order, whatever order the entries finished in.
struct EntryOutcome {
    enum class Kind {
        Pending,
        Written,
        Abandoned,         // an earlier entry failed, or the catalogue is going away
        Unreadable,        // the encryption header could not be read
        OutputNotOpened,   // the output file could not be created
        OutputNotWritten,  // a write or the close of the output file failed
        DataBad,           // inflating failed or the CRC does not match
        TooLarge,          // more bytes than the archive's directory gives the entry
    };
    Kind kind = Kind::Pending;
    int code = 0;
    bool failed() const { return kind >= Kind::Unreadable; }
};

// One entry's stored bytes after its encryption header, read straight from the archive
// file in large pieces (pread: no seeks, and several entries share the descriptor) and
// decrypted. The cipher is one serial chain per entry and the slowest step, so an entry of
// more than one piece is decrypted on a thread of its own, beside the inflating, the
// checksum and the writing on the caller's thread; three pieces circulate between the two.
class StoredStream {
public:
    StoredStream(int fd, uint64_t offset, uint64_t size, ZipCipher* cipher)
        : fd(fd), offset(offset), left(size), cipher(cipher) {
        const auto piece = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
        slots[0].bytes.resize(piece);
        if (size <= kPiece) return;
        for (size_t i = 1; i < kSlots; ++i) slots[i].bytes.resize(piece);
        try {
            worker = std::thread([this] { produce(); });
        } catch (const std::system_error&) {
            // No thread to be had: the pieces are made on the caller's thread instead.
        }
    }
    ~StoredStream() {
        if (!worker.joinable()) return;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }
    StoredStream(const StoredStream&) = delete;
    StoredStream& operator=(const StoredStream&) = delete;

    // The next piece: > 0 bytes at `data` (valid until the next call), 0 at the end,
    // UNZ_ERRNO when the archive ends before the entry does or cannot be read.
    int next(const uint8_t*& data) {
        if (!worker.joinable()) {
            data = slots[0].bytes.data();
            return fill(slots[0]);
        }
        std::unique_lock lock(mutex);
        if (holding) {
            ++taken;
            holding = false;
            changed.notify_all();
        }
        changed.wait(lock, [this] { return filled > taken; });
        const Slot& slot = slots[taken % kSlots];
        data = slot.bytes.data();
        if (slot.size > 0) holding = true;  // the end stays the answer
        return slot.size;
    }

private:
    struct Slot {
        std::vector<uint8_t> bytes;
        int size = 0;
    };

    // Reads and decrypts the next piece into `slot`; answers its size (0 at the end).
    int fill(Slot& slot) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
        size_t got = 0;
        while (got < want) {
            const ssize_t n =
                ::pread(fd, slot.bytes.data() + got, want - got, static_cast<off_t>(offset + got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got < want) return slot.size = UNZ_ERRNO;
        if (cipher != nullptr) cipher->decrypt(slot.bytes.data(), got);
        offset += got;
        left -= got;
        return slot.size = static_cast<int>(got);
    }

    void produce() {
        for (uint64_t piece = 0;; ++piece) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stopping || filled - taken < kSlots; });
                if (stopping) return;
            }
            const int n = fill(slots[piece % kSlots]);
            std::lock_guard lock(mutex);
            ++filled;
            changed.notify_all();
            if (n <= 0) return;
        }
    }

    static constexpr uint64_t kSlots = 3;

    const int fd;
    uint64_t offset;
    uint64_t left;
    ZipCipher* cipher;  // the producer's alone while it runs; null for a plain entry
    Slot slots[kSlots];
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t filled = 0;  // pieces produced (guarded by mutex)
    uint64_t taken = 0;   // pieces given back by the caller (guarded by mutex)
    bool holding = false;
    bool stopping = false;
    std::thread worker;
};

// A planned entry's bytes as stored, decrypted when the entry is encrypted (StoredStream),
// inflated when it is deflated, with the CRC of the output kept for finish().
class EntryReader {
public:
    EntryReader(int fd, const PlannedEntry& entry) : fd(fd), entry(entry) {}
    ~EntryReader() {
        stored.reset();  // its thread uses the cipher
        if (inflating) inflateEnd(&stream);
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // Like minizip's password open, the check byte of the encryption header is not
    // verified here: a wrong password shows in decompression or in the CRC at finish().
    int open() {
        uint64_t at = entry.dataAt;
        uint64_t size = entry.storedSize;
        if (entry.encrypted) {
            cipher.emplace(entry.password);
            uint8_t header[ZipCipher::kHeaderSize];
            if (size < sizeof header ||
                ::pread(fd, header, sizeof header, static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(sizeof header))
                return UNZ_BADZIPFILE;
            cipher->decrypt(header, sizeof header);
            at += sizeof header;
            size -= sizeof header;
        }
        if (entry.method == Z_DEFLATED) {
            std::memset(&stream, 0, sizeof stream);
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return UNZ_INTERNALERROR;
            inflating = true;
            // As large as the entry says it is, up to a piece (a size that lies costs pieces only).
            output.resize(static_cast<size_t>(std::clamp<uint64_t>(entry.size, 1, kPiece)));
        }
        stored.emplace(fd, at, size, cipher ? &*cipher : nullptr);
        return UNZ_OK;
    }

    // The next piece of the entry at `data` (valid until the next call): > 0 bytes, 0 at the
    // end, < 0 an error code.
    int read(const uint8_t*& data) {
        int n = 0;
        if (entry.method == Z_DEFLATED) {
            n = inflatePiece();
            data = output.data();
        } else {
            n = stored->next(data);
        }
        if (n > 0) crc = crc32_z(crc, data, static_cast<size_t>(n));
        return n;
    }

    // After the end was read: UNZ_CRCERROR when the bytes do not match the entry's CRC.
    int finish() const { return crc == entry.crc ? UNZ_OK : UNZ_CRCERROR; }

private:
    int inflatePiece() {
        if (streamEnded) return 0;
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        while (stream.avail_out == output.size()) {
            if (stream.avail_in == 0 && !inputEnded) {
                const uint8_t* input = nullptr;
                const int n = stored->next(input);
                if (n < 0) return n;
                if (n == 0) inputEnded = true;
                stream.next_in = const_cast<Bytef*>(input);
                stream.avail_in = static_cast<uInt>(n);
            }
            const int r = inflate(&stream, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                streamEnded = true;
                break;
            }
            if (r == Z_BUF_ERROR && inputEnded) return Z_DATA_ERROR;  // cut short
            if (r != Z_OK && r != Z_BUF_ERROR) return r == Z_NEED_DICT ? Z_DATA_ERROR : r;
        }
        return static_cast<int>(output.size() - stream.avail_out);
    }

    const int fd;
    const PlannedEntry& entry;
    std::optional<ZipCipher> cipher;
    std::optional<StoredStream> stored;  // after cipher: stopped before the cipher goes
    bool inflating = false;
    bool inputEnded = false;
    bool streamEnded = false;
    z_stream stream{};
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<uint8_t> output;
};

// Writes one planned entry to `path` (its directories exist). `abandon` is asked before
// every piece; an abandoned or failed entry leaves no file behind.
template <typename Abandon>
EntryOutcome unpackEntry(int fd, const PlannedEntry& entry, const std::string& path,
                         Abandon&& abandon) {
    using Kind = EntryOutcome::Kind;
    EntryReader reader(fd, entry);
    if (const int r = reader.open(); r != UNZ_OK) return {Kind::Unreadable, r};
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return {Kind::OutputNotOpened, 0};
    int n = 0;
    bool written = true;
    bool abandoned = false;
    bool tooLarge = false;
    uint64_t total = 0;
    const uint8_t* piece = nullptr;
    // An entry never writes more than the directory gives it: a bomb that inflates far past
    // its stated size stops at the first piece over it.
    while (written && !(abandoned = abandon()) && (n = reader.read(piece)) > 0 &&
           !(tooLarge = (total += static_cast<uint64_t>(n)) > entry.size))
        written = std::fwrite(piece, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    // A full disk shows in a short write or only when the buffered rest is flushed.
    written = std::fclose(out) == 0 && written;
    EntryOutcome outcome{Kind::Written, 0};
    if (abandoned)
        outcome = {Kind::Abandoned, 0};
    else if (tooLarge)
        outcome = {Kind::TooLarge, 0};
    else if (!written)
        outcome = {Kind::OutputNotWritten, 0};
    else if (n < 0)
        outcome = {Kind::DataBad, n};
    else if (const int verdict = reader.finish(); verdict != UNZ_OK)
        outcome = {Kind::DataBad, verdict};
    if (outcome.kind != Kind::Written) std::remove(path.c_str());
    return outcome;
}

// The path an entry name writes to, relative to the destination: without empty and "."
// components ("a//./b" writes "a/b").
std::string normalisedPath(std::string_view name) {
    std::string path;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!path.empty()) path += '/';
            path += part;
        }
        start = end + 1;
    }
    return path;
}

// True when two entries write the same file, or one writes a file where another needs a
// directory ("a" and "a/b"): then the order of writing decides what comes out (or which
// one fails), so such an archive is unpacked one entry after the other.
bool pathsOverlap(const std::vector<PlannedEntry>& plan) {
    std::unordered_set<std::string> files, directories;
    for (const PlannedEntry& entry : plan) {
        const std::string path = normalisedPath(entry.name);
        if (files.count(path) != 0 || directories.count(path) != 0) return true;
        for (size_t p = path.find('/'); p != std::string::npos; p = path.find('/', p + 1)) {
            std::string directory = path.substr(0, p);
            if (files.count(directory) != 0) return true;
            directories.insert(std::move(directory));
        }
        files.insert(path);
    }
    return false;
}

// An archive without entries: only its end record ("PK\5\6", no entries, its comment).
bool isEmptyArchive(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t end[22] = {};
    const bool read = std::fread(end, 1, sizeof end, file) == sizeof end;
    const long comment = end[20] | end[21] << 8;
    const bool atEnd =
        read && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 22 + comment;
    std::fclose(file);
    return atEnd && std::memcmp(end, "PK\5\6", 4) == 0 &&
           (end[8] | end[9] | end[10] | end[11]) == 0;
}

// Hands one failure message to the report, formatted printf-style (cut at 10,239 bytes).
__attribute__((format(printf, 2, 3))) bool fail(const ArchiveUnpacker::Report& report,
                                                const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = eventMessage(format, args);
    va_end(args);
    report(message.c_str());
    return false;
}

bool stopped(const std::string& archive) {
    ENGINE_LOGI("MediaBundles", "unpacking %s stopped: the catalogue is going away",
                archive.c_str());
    return false;
}

// mkdir (0755) of destination + "/" + every leading directory part of `relativePath`.
void createDirectoryForFile(const std::string& destination, const std::string& relativePath) {
    for (size_t p = relativePath.find('/'); p != std::string::npos;
         p = relativePath.find('/', p + 1))
        ::mkdir((destination + "/" + relativePath.substr(0, p)).c_str(), 0755);
}

// The walk over the central directory: every file entry is planned, up to the first entry
// that cannot be planned (or the end of a damaged directory), which ends the walk with its
// error. That error is reported only when every planned entry came out.
struct Walk {
    enum class End { Complete, Damaged, UnsafeName, Unreadable, Stopped };
    std::vector<PlannedEntry> plan;
    End end = End::Complete;
    std::string name;  // the entry that ended the walk
    int code = 0;
};

// Plans the entry minizip stands on; false (with `walk` ended) when it cannot be planned.
bool planCurrentEntry(unzFile zip, const std::string& password, Walk& walk) {
    unz_file_info64 info{};
    char name[kNameBuffer + 1] = {};  // minizip leaves a name that fills the buffer unterminated
    if (unzGetCurrentFileInfo64(zip, &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
        walk.end = Walk::End::Damaged;
        return false;
    }
    if (info.size_filename >= kNameBuffer || !isSafeEntryName(name, info.size_filename)) {
        walk.end = Walk::End::UnsafeName;
        walk.name = name;
        return false;
    }
    int method = 0;
    int level = 0;
    int opened = unzOpenCurrentFile2(zip, &method, &level, 1);  // raw: we decrypt and inflate
    PlannedEntry entry;
    if (opened == UNZ_OK) {
        entry.dataAt = unzGetCurrentFileZStreamPos64(zip);
        unzCloseCurrentFile(zip);
        if (method != 0 && method != Z_DEFLATED) opened = UNZ_BADZIPFILE;
    }
    if (opened != UNZ_OK) {
        walk.end = Walk::End::Unreadable;
        walk.name = name;
        walk.code = opened;
        return false;
    }
    if (name[info.size_filename - 1] == '/') return true;  // a directory entry writes nothing
    entry.name = name;
    entry.password = password;
    entry.storedSize = info.compressed_size;
    entry.size = info.uncompressed_size;
    entry.crc = static_cast<uLong>(info.crc);
    entry.method = method;
    entry.encrypted = (info.flag & 1u) != 0;
    walk.plan.push_back(std::move(entry));
    return true;
}

Walk walkDirectory(unzFile zip, const std::string& password, const std::atomic<bool>& stop) {
    Walk walk;
    int at = unzGoToFirstFile(zip);
    for (; at == UNZ_OK; at = unzGoToNextFile(zip)) {
        if (stop) {
            walk.end = Walk::End::Stopped;
            return walk;
        }
        if (!planCurrentEntry(zip, password, walk)) break;
    }
    // A central directory that cannot be walked to its end is a damaged archive, whatever
    // was read before the damage.
    if (walk.end == Walk::End::Complete && at != UNZ_END_OF_LIST_OF_FILE)
        walk.end = Walk::End::Damaged;
    return walk;
}

// The cores this process may run on (a pinned or confined process has fewer than the
// machine); all of the machine's where that cannot be asked.
unsigned usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::thread::hardware_concurrency();
}

// The planned entries, several at once, largest first (the largest one's serial decryption
// is the longest wait). An entry stops early once an earlier one (in archive order) failed:
// its output would be removed anyway.
std::vector<EntryOutcome> unpackPlan(int fd, const std::vector<PlannedEntry>& plan,
                                     const std::string& destination,
                                     const std::atomic<bool>& stop) {
    const bool overlapping = pathsOverlap(plan);
    std::vector<size_t> order(plan.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (!overlapping)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return plan[a].storedSize > plan[b].storedSize;
        });
    const unsigned workers = overlapping
                                 ? 1u
                                 : static_cast<unsigned>(std::min<size_t>(
                                       std::clamp(usableCores(), 1u, kMaxWorkers), plan.size()));
    std::vector<EntryOutcome> outcomes(plan.size());
    std::atomic<size_t> nextJob{0};
    std::atomic<size_t> firstFailure{std::numeric_limits<size_t>::max()};
    const auto work = [&] {
        for (size_t job = nextJob++; job < order.size(); job = nextJob++) {
            const size_t i = order[job];
            const auto abandon = [&] { return stop || firstFailure.load() < i; };
            if (abandon()) {
                outcomes[i].kind = EntryOutcome::Kind::Abandoned;
                continue;
            }
            createDirectoryForFile(destination, plan[i].name);
            outcomes[i] = unpackEntry(fd, plan[i], destination + "/" + plan[i].name, abandon);
            if (!outcomes[i].failed()) continue;
            size_t earliest = firstFailure.load();
            while (i < earliest && !firstFailure.compare_exchange_weak(earliest, i)) {
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer workers then
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return outcomes;
}

// The first failing entry in archive order, reported; entries after it that came out before
// it failed are removed, so what stays is what one entry after the other would have left:
// the entries before the failure, whole. True when no entry failed.
bool judgeEntries(const std::vector<PlannedEntry>& plan, const std::vector<EntryOutcome>& outcomes,
                  const std::string& destination, const ArchiveUnpacker::Report& report) {
    for (size_t i = 0; i < plan.size(); ++i) {
        const EntryOutcome& outcome = outcomes[i];
        if (!outcome.failed()) continue;
        for (size_t later = i + 1; later < plan.size(); ++later)
            if (outcomes[later].kind == EntryOutcome::Kind::Written)
                std::remove((destination + "/" + plan[later].name).c_str());
        const std::string path = destination + "/" + plan[i].name;
        switch (outcome.kind) {
            case EntryOutcome::Kind::Unreadable:
                return fail(report, "unzip: error reading file %s (%i)", plan[i].name.c_str(),
                            outcome.code);
            case EntryOutcome::Kind::OutputNotOpened:
                return fail(report, "Error opening file %s", path.c_str());
            case EntryOutcome::Kind::OutputNotWritten:
                return fail(report, "Error writing file %s", path.c_str());
            case EntryOutcome::Kind::TooLarge:
                return fail(report, "unzip: %s is larger than its archive says (%llu bytes)",
                            plan[i].name.c_str(), static_cast<unsigned long long>(plan[i].size));
            default:
                return fail(report, "unzip: error uncompressing file %s (%i)", plan[i].name.c_str(),
                            outcome.code);
        }
    }
    return true;
}

// The verdict on the walk, once every planned entry came out.
bool judgeWalk(const Walk& walk, const std::string& archive,
               const ArchiveUnpacker::Report& report) {
    switch (walk.end) {
        case Walk::End::Complete:
            return true;
        case Walk::End::Damaged:
            return fail(report, "Error reading zipfile from %s", archive.c_str());
        case Walk::End::UnsafeName:
            return fail(report, "unzip: unsafe entry name %s", walk.name.c_str());
        case Walk::End::Unreadable:
            return fail(report, "unzip: error reading file %s (%i)", walk.name.c_str(), walk.code);
        case Walk::End::Stopped:
            return stopped(archive);
    }
    return false;
}

}  // namespace

bool ArchiveUnpacker::unpack(const std::string& archive, const std::string& destination,
                             const std::string& password, const std::atomic<bool>& stop,
                             const Report& report, uint64_t maxBytes) {
    // What the bundle tool makes of an empty folder, which minizip does not open: nothing to
    // unpack.
    if (isEmptyArchive(archive.c_str())) return true;
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) return fail(report, "Error reading zipfile from %s", archive.c_str());
    // The entries' bytes are read through a descriptor of our own, shared by the workers
    // (pread only) and closed after they are gone.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } const file{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        unzClose(zip);
        return fail(report, "Error reading zipfile from %s", archive.c_str());
    }
    const Walk walk = walkDirectory(zip, password, stop);
    unzClose(zip);
    if (walk.end == Walk::End::Stopped) return stopped(archive);
    // Entries write at most their stated sizes, so the sum bounds the whole unpacking: more
    // than the bundle may take is refused before anything is written.
    uint64_t stated = 0;
    for (const PlannedEntry& entry : walk.plan) stated += entry.size;
    if (maxBytes > 0 && stated > maxBytes)
        return fail(report, "unzip: %s holds %llu bytes, more than its bundle's %llu",
                    archive.c_str(), static_cast<unsigned long long>(stated),
                    static_cast<unsigned long long>(maxBytes));
    const std::vector<EntryOutcome> outcomes = unpackPlan(file.fd, walk.plan, destination, stop);
    if (stop) return stopped(archive);
    return judgeEntries(walk.plan, outcomes, destination, report) &&
           judgeWalk(walk, archive, report);
}
