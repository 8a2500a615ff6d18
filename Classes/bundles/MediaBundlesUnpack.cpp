// MediaBundles: unpacking archives (minizip for the directory, the entries' bytes read
// straight from the file and decrypted with our ZipCipher on a thread beside the inflating,
// zlib inflate, every entry's CRC checked), the bundles shipped in the assets, and the
// start-up worker.
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/IDownloadUpdates.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/bundles/ZipCipher.h"
#include "Classes/system/Config.h"
#include "Classes/system/DirUtils.h"
#include "Classes/system/System.h"
#include "Classes/system/ThreadContext.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace {

constexpr size_t kNameBuffer = 256;
// Pieces of stored bytes and of inflated output: large, so a 50 MB bundle costs a few
// hundred reads and writes rather than thousands.
constexpr size_t kPiece = 1u << 20;

// An entry name that stays inside the destination: relative, no ".." component, no
// backslash (another system's separator), no NUL before its recorded end.
bool isSafeEntryName(const char* name, size_t recordedLength) {
    if (recordedLength == 0 || std::strlen(name) != recordedLength) return false;
    if (name[0] == '/') return false;
    if (std::strchr(name, '\\') != nullptr) return false;
    const std::string n(name);
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        if (n.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// One entry's stored bytes after its encryption header, read straight from the archive
// file in large pieces (no seeks inside the entry) and decrypted on a thread of their own:
// the cipher is one serial chain per entry and the slowest step, so it runs beside the
// inflating, the checksum and the writing, which stay on the caller's thread. Three pieces
// circulate between the two threads.
class StoredStream {
public:
    StoredStream(int fd, uint64_t offset, uint64_t size, std::optional<ZipCipher>& cipher)
        : fd(fd), offset(offset), left(size), cipher(cipher) {
        for (auto& slot : slots) slot.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
        worker = std::thread([this] { produce(); });
    }
    ~StoredStream() {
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
    void produce() {
        for (uint64_t piece = 0;; ++piece) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stopping || filled - taken < kSlots; });
                if (stopping) return;
            }
            Slot& slot = slots[piece % kSlots];
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
            size_t got = 0;
            while (got < want) {
                const ssize_t n = ::pread(fd, slot.bytes.data() + got, want - got, static_cast<off_t>(offset + got));
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got < want) {
                slot.size = UNZ_ERRNO;
            } else {
                if (cipher) cipher->decrypt(slot.bytes.data(), got);
                slot.size = static_cast<int>(got);
                offset += got;
                left -= got;
            }
            std::lock_guard lock(mutex);
            ++filled;
            changed.notify_all();
            if (slot.size <= 0) return;
        }
    }

    struct Slot {
        std::vector<uint8_t> bytes;
        int size = 0;
    };
    static constexpr uint64_t kSlots = 3;

    const int fd;
    uint64_t offset;
    uint64_t left;
    std::optional<ZipCipher>& cipher;  // the producer's alone while it runs
    Slot slots[kSlots];
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t filled = 0;  // pieces produced (guarded by mutex)
    uint64_t taken = 0;   // pieces given back by the caller (guarded by mutex)
    bool holding = false;
    bool stopping = false;
    std::thread worker;
};

// The current entry's bytes as stored, decrypted when the entry is encrypted (StoredStream),
// inflated when it is deflated, with the CRC of the output kept for close(). minizip only
// finds the entry; its bytes are read from `fd`, the same archive.
class EntryReader {
public:
    EntryReader(unzFile archive, int fd, const unz_file_info64& info)
        : zip(archive), fd(fd), storedSize(info.compressed_size), expectedCrc(static_cast<uLong>(info.crc)),
          encrypted((info.flag & 1u) != 0) {}
    ~EntryReader() { close(); }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // Like minizip's password open, the check byte of the encryption header is not
    // verified here: a wrong password shows in decompression or in the CRC at close().
    int open(const std::string& password) {
        int level = 0;
        int r = unzOpenCurrentFile2(zip, &method, &level, 1);
        if (r != UNZ_OK) return r;
        opened = true;
        if (method != 0 && method != Z_DEFLATED) return UNZ_BADZIPFILE;
        uint64_t at = unzGetCurrentFileZStreamPos64(zip);
        uint64_t size = storedSize;
        if (encrypted) {
            cipher.emplace(password);
            uint8_t header[ZipCipher::kHeaderSize];
            if (size < sizeof header ||
                ::pread(fd, header, sizeof header, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof header))
                return UNZ_BADZIPFILE;
            cipher->decrypt(header, sizeof header);
            at += sizeof header;
            size -= sizeof header;
        }
        if (method == Z_DEFLATED) {
            std::memset(&stream, 0, sizeof stream);
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return UNZ_INTERNALERROR;
            inflating = true;
            output.resize(kPiece);
        }
        stored.emplace(fd, at, size, cipher);
        return UNZ_OK;
    }

    // The next piece of the entry at `data` (valid until the next call): > 0 bytes, 0 at the
    // end, < 0 an error code.
    int read(const uint8_t*& data) {
        int n = 0;
        if (method == Z_DEFLATED) {
            n = inflatePiece();
            data = output.data();
        } else {
            n = stored->next(data);
        }
        if (n > 0) crc = crc32_z(crc, data, static_cast<size_t>(n));
        return n;
    }

    // Closes the entry (idempotent). UNZ_CRCERROR when the bytes read do not match the
    // entry's CRC.
    int close() {
        stored.reset();
        if (inflating) inflateEnd(&stream);
        inflating = false;
        if (!opened) return UNZ_OK;
        opened = false;
        const int r = unzCloseCurrentFile(zip);
        if (crc != expectedCrc) return UNZ_CRCERROR;
        return r;
    }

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

    unzFile zip;
    int fd;
    uint64_t storedSize;
    uLong expectedCrc;
    bool encrypted;
    std::optional<ZipCipher> cipher;
    std::optional<StoredStream> stored;  // after cipher: stopped before the cipher goes
    int method = 0;
    bool opened = false;
    bool inflating = false;
    bool inputEnded = false;
    bool streamEnded = false;
    z_stream stream{};
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<uint8_t> output;
};

}  // namespace

bool MediaBundles::unzipFile(const char* archivePath, const std::string& destination) {
    System* system = System::getInstance();
    unzFile zip = unzOpen64(archivePath);
    if (zip == nullptr) {
        system->qualityEvent("MediaBundles:unzipError", "Error reading zipfile from %s", archivePath);
        return false;
    }
    // The entries' bytes are read through a descriptor of our own (StoredStream), closed
    // after every entry (and its reading thread) is gone.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } const archive{::open(archivePath, O_RDONLY | O_CLOEXEC)};
    const int fd = archive.fd;
    const auto fail = [&] {
        unzClose(zip);
        return false;
    };
    if (fd < 0) {
        system->qualityEvent("MediaBundles:unzipError", "Error reading zipfile from %s", archivePath);
        return fail();
    }
    const auto stopped = [&] {
        ENGINE_LOGI("MediaBundles", "unpacking %s stopped: the catalogue is going away",
                    archivePath);
        return fail();
    };
    // A central directory that cannot be walked to its end is a damaged archive, whatever
    // was read before the damage.
    const auto damaged = [&] {
        system->qualityEvent("MediaBundles:unzipError", "Error reading zipfile from %s",
                             archivePath);
        return fail();
    };
    int at = unzGoToFirstFile(zip);
    for (; at == UNZ_OK; at = unzGoToNextFile(zip)) {
        if (stopping) return stopped();
        unz_file_info64 info{};
        char name[kNameBuffer + 1] = {};  // minizip leaves a name that fills the buffer unterminated
        if (unzGetCurrentFileInfo64(zip, &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK)
            return damaged();
        if (info.size_filename >= kNameBuffer || !isSafeEntryName(name, info.size_filename)) {
            system->qualityEvent("MediaBundles:unzipError", "unzip: unsafe entry name %s", name);
            return fail();
        }
        EntryReader entry(zip, fd, info);
        const int opened = entry.open(Config::getString("ZipPassword"));
        if (opened != UNZ_OK) {
            system->qualityEvent("MediaBundles:unzipError", "unzip: error reading file %s (%i)", name, opened);
            entry.close();
            return fail();
        }
        const size_t length = info.size_filename;
        if (name[length - 1] == '/') continue;

        createDirectoryForFile(destination, name);
        const std::string outPath = destination + "/" + name;
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        if (out == nullptr) {
            system->qualityEvent("MediaBundles:unzipError", "Error opening file %s", outPath.c_str());
            entry.close();
            return fail();
        }
        int n = 0;
        bool written = true;
        const uint8_t* piece = nullptr;
        while (written && !stopping && (n = entry.read(piece)) > 0)
            written = std::fwrite(piece, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
        // A full disk shows in a short write or only when the buffered rest is flushed.
        written = std::fclose(out) == 0 && written;
        // Closed before the archive is: the entry belongs to it.
        const int closed = entry.close();
        if (stopping) return stopped();
        if (!written) {
            system->qualityEvent("MediaBundles:unzipError", "Error writing file %s",
                                 outPath.c_str());
            return fail();
        }
        const int verdict = n < 0 ? n : closed;
        if (verdict != UNZ_OK) {
            system->qualityEvent("MediaBundles:unzipError", "unzip: error uncompressing file %s (%i)", name, verdict);
            return fail();
        }
    }
    if (at != UNZ_END_OF_LIST_OF_FILE) return damaged();
    unzClose(zip);
    return true;
}

void MediaBundles::createDirectoryForFile(const std::string& destination, const std::string& relativePath) {
    DirUtils* dirs = System::getInstance()->dirUtils();
    for (size_t p = relativePath.find('/'); p != std::string::npos; p = relativePath.find('/', p + 1))
        dirs->mkdir((destination + "/" + relativePath.substr(0, p)).c_str());
}

void MediaBundles::unzipBundle(std::string id, const char* archivePath) {
    DirUtils* dirs = System::getInstance()->dirUtils();
    const auto it = bundles.find(id);
    if (it == bundles.end()) {
        // A manifest dropped the bundle while its archive was on its way: nothing to unpack.
        dirs->unlink(archivePath);
        return;
    }
    // Unpacked beside the cache and renamed into place whole, so neither a failure nor the
    // end of the process in the middle leaves a half tree where the bundle is looked for.
    const std::string staging = stagingPath(id);
    const std::string target = bundlePath(id);
    dirs->rmdir(staging.c_str());
    dirs->mkdir(stagingRoot().c_str());
    dirs->mkdir(staging.c_str());
    dirs->mkdir(cacheRoot().c_str());
    if (unzipFile(archivePath, staging)) {
        it->second.unpacked = false;  // from here until the rename, no version is in place
        dirs->rmdir(target.c_str());  // an earlier version's files do not mix with the new ones
        if (std::rename(staging.c_str(), target.c_str()) == 0)
            it->second.unpacked = true;
        else
            System::getInstance()->qualityEvent("MediaBundles:unzipError", "Error writing file %s",
                                                target.c_str());
    }
    dirs->rmdir(stagingRoot().c_str());  // one unpack at a time: nothing else is staged
    dirs->unlink(archivePath);
    it->second.downloadRequested = false;
    usedBundle(id);
    saveBundleInfo();
}

void MediaBundles::unpackBundle(std::string id, const char* archivePath) {
    const auto it = bundles.find(id);
    const int32_t size = it != bundles.end() ? it->second.uncompressedSize : 0;
    System* system = System::getInstance();
    system->designEvent("MediaBundles:Unpack:" + id, size);
    system->trackEvent("MediaBundles", "unpack", id, size);
    unzipBundle(id, archivePath);
    // A child is about to watch it: the trims that follow never evict it.
    reduceCacheIfNeeded(id);
    checkAutoload(id);
    if (listener != nullptr) {
        const auto known = bundles.find(id);
        listener->bundleUnpacked(id, known != bundles.end() ? known->second.type : std::string());
    }
}

void MediaBundles::unpackLocalBundle(const std::string& id, std::string file, ThreadContext* context) {
    System* system = System::getInstance();
    const std::string assetPath = "bundles/" + file;
    const std::string temporary = temporaryArchivePath(id);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        system->qualityEvent("MediaBundles:localUnpack", "error writing to temp file for local unpack in %s",
                             temporary.c_str());
        return;
    }
    // The asset reader cannot be interrupted; once a stop is asked, or a write fell short,
    // the rest is passed over.
    bool written = true;
    system->procAssetData(
        assetPath,
        [this, out, &written](const char* bytes, int32_t length) {
            if (stopping || !written) return;
            written = std::fwrite(bytes, 1, static_cast<size_t>(length), out) ==
                      static_cast<size_t>(length);
        },
        context);
    written = std::fclose(out) == 0 && written;
    if (stopping || !written) {
        if (!stopping)
            system->qualityEvent("MediaBundles:localUnpack",
                                 "error writing to temp file for local unpack in %s",
                                 temporary.c_str());
        system->dirUtils()->unlink(temporary.c_str());
        return;
    }
    unzipBundle(id, temporary.c_str());
}

void MediaBundles::checkLocalBundles(ThreadContext* context) {
    std::vector<std::pair<std::string, std::string>> pending;
    for (const auto& [id, info] : bundles)
        if (info.local && !info.unpacked) pending.emplace_back(id, info.file);
    for (const auto& [id, file] : pending) {
        if (stopping) return;
        unpackLocalBundle(id, file, context);
    }
}

void MediaBundles::start() {
    if (worker.joinable()) worker.join();
    ready = false;
    manifestRequested = false;
    worker = std::thread(&MediaBundles::workerBody, this);
}

void MediaBundles::stopWorker() {
    stopping = true;
    if (worker.joinable()) worker.join();
    stopping = false;  // unpacking downloads on the main thread goes on
}

namespace {

// The manifest among the assets, "" when there is none.
std::string shippedManifest() {
    const char* manifest = "bundles/bundles.xml";
    engine::FileUtils& files = engine::FileUtils::getInstance();
    return files.isFileExist(manifest) ? files.getStringFromFile(manifest) : "";
}

}  // namespace

void MediaBundles::workerBody() {
    std::unique_ptr<ThreadContext> context = System::getInstance()->newThreadContext();
    if (!stopping) {
        removeStaleFiles();
        if (loadBundleInfo()) {
            repairAfterIndexLoad(context.get());
        } else {
            const std::string text = shippedManifest();
            if (!text.empty() && !stopping) {
                loadManifest(text);
                checkLocalBundles(context.get());
            }
        }
    }
    context.reset();
    ready = true;
}

void MediaBundles::removeStaleFiles() {
    namespace fs = std::filesystem;
    DirUtils* dirs = System::getInstance()->dirUtils();
    dirs->rmdir(stagingRoot().c_str());
    // "<id>.tmp" in the writable directory is a bundle archive by construction; no download
    // or copy runs before the worker has finished.
    std::error_code ec;
    for (fs::directory_iterator it(engine::FileUtils::getInstance().getWritablePath(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == ".tmp" && BundleId::isSafe(path.stem().string()) &&
            it->is_regular_file(ec)) {
            ENGINE_LOGI("MediaBundles", "removing %s, left by an earlier run", path.c_str());
            dirs->unlink(path.c_str());
        }
    }
}

void MediaBundles::repairAfterIndexLoad(ThreadContext* context) {
    bool changed = false;
    std::error_code ec;
    for (auto& [id, info] : bundles) {
        if (info.unpacked && !std::filesystem::is_directory(bundlePath(id), ec)) {
            ENGINE_LOGW("MediaBundles", "bundle %s was removed behind the app's back", id.c_str());
            info.unpacked = false;
            changed = true;
        }
    }
    // A first start that ended early, or a directory removed behind our back: the shipped
    // copy comes back, unless the server has a newer one (then it is downloaded instead).
    std::vector<std::pair<std::string, std::string>> fromAssets;
    if (std::any_of(bundles.begin(), bundles.end(),
                    [](const auto& e) { return e.second.local && !e.second.unpacked; })) {
        MediaBundles shipped;
        shipped.loadManifest(shippedManifest());
        for (const auto& [id, info] : bundles) {
            if (!info.local || info.unpacked) continue;
            const auto copy = shipped.bundles.find(id);
            if (copy != shipped.bundles.end() && copy->second.local &&
                copy->second.serial == info.serial)
                fromAssets.emplace_back(id, copy->second.file);
        }
    }
    for (const auto& [id, file] : fromAssets) {
        if (stopping) break;
        unpackLocalBundle(id, file, context);  // saves the index
    }
    if (changed) saveBundleInfo();
}

bool MediaBundles::finishedStart() {
    if (!ready) return false;
    if (manifestRequested) return true;
    manifestRequested = true;
    if (System::getInstance()->isConnected()) bundleAccess->getManifest();
    return true;
}
