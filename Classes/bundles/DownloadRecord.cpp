#include "Classes/bundles/DownloadRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/net/HttpHeaders.h"

namespace {

constexpr size_t kMaxValidatorBytes = 256;

// "bytes FIRST-LAST/TOTAL" of a Content-Range field; false when it is not of that form (an
// unknown total "*" included).
bool parseContentRange(const std::string& text, unsigned long long& first, unsigned long long& last,
                       unsigned long long& total) {
    const std::string unit = "bytes ";
    if (text.compare(0, unit.size(), unit) != 0) return false;
    const char* p = text.c_str() + unit.size();
    const auto number = [&p](unsigned long long& out, char end) {
        if (*p < '0' || *p > '9') return false;
        char* after = nullptr;
        out = std::strtoull(p, &after, 10);
        if (*after != end) return false;
        p = after + (end != '\0' ? 1 : 0);
        return true;
    };
    return number(first, '-') && number(last, '/') && number(total, '\0') && first <= last &&
           last < total;
}

}  // namespace

DownloadRecord::~DownloadRecord() { closeFile(); }

bool DownloadRecord::openFile(const std::string& path, bool append) {
    closeFile();
    // From the start, a file of its own: an earlier request for the same bundle that is still
    // queued or running goes on with the file it opened, and cannot cut or remove this one.
    if (!append) ::unlink(path.c_str());
    // Appending, the kept bytes are read back once to be hashed (hashKeptBytes).
    file = std::fopen(path.c_str(), append ? "a+b" : "wb");
    if (file == nullptr) return false;
    struct stat opened {};
    if (::fstat(::fileno(file), &opened) == 0) {
        device = opened.st_dev;
        inode = opened.st_ino;
    }
    if (!writeBuffer) writeBuffer = std::make_unique<char[]>(kWriteBufferBytes);
    std::setvbuf(file, writeBuffer.get(), _IOFBF, kWriteBufferBytes);
    return true;
}

bool DownloadRecord::isFileAt(const std::string& path) const {
    struct stat now {};
    return inode != 0 && ::stat(path.c_str(), &now) == 0 && now.st_dev == device &&
           now.st_ino == inode;
}

void DownloadRecord::closeFile() {
    if (file == nullptr) return;
    // A signed download's bytes reach the file through the digest a block at a time: the
    // last part first, also of a transfer that broke off (its file may be continued).
    if (!expected.sha256.empty()) {
        digest.finish();
        if (!digest.wroteAll()) writeFailed = true;
    }
    if (std::fclose(file) != 0) writeFailed = true;
    file = nullptr;
}

std::string DownloadRecord::validatorOf(const engine::HttpHeaders& headers) {
    const auto usable = [](const std::string& value) {
        return !value.empty() && value.size() <= kMaxValidatorBytes &&
               engine::HttpHeaders::isValidField("If-Range", value);
    };
    // A weak ETag ("W/...") cannot validate a range: the bytes may differ.
    const std::string& etag = headers.get("ETag");
    if (usable(etag) && etag.compare(0, 2, "W/") != 0) return etag;
    const std::string& date = headers.get("Last-Modified");
    return usable(date) ? date : "";
}

bool DownloadRecord::startAnswer(long status, const engine::HttpHeaders& headers) {
    if ((status == 200 || status == 206) && maxBytes > 0) {
        // An announced length past the bound is refused before its first byte.
        const std::string& length = headers.get("Content-Length");
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(length.c_str(), &end, 10);
        const uint64_t kept = status == 206 ? resumeFrom : 0;
        if (!length.empty() && *end == '\0' && announced > maxBytes - std::min(kept, maxBytes)) {
            body = Body::Refused;
            refusal = "the archive is larger than its bundle (" + length + " bytes announced, " +
                      std::to_string(maxBytes) + " at most)";
            return false;
        }
    }
    if (status == 200) {
        // The whole archive, also when the rest was asked for (a server without ranges, or
        // one whose file changed): what the file kept goes.
        if (resumeFrom > 0 && (std::fflush(file) != 0 || ::ftruncate(::fileno(file), 0) != 0)) {
            body = Body::Refused;
            refusal = "the temporary archive cannot be started again";
            return false;
        }
        if (!expected.sha256.empty()) digest.start(::fileno(file), 0);
        body = Body::Whole;
        received = 0;
        validator = validatorOf(headers);
        return true;
    }
    if (status == 206) {
        unsigned long long first = 0, last = 0, total = 0;
        // Only the whole rest continues the file: from the byte asked for to the end.
        if (resumeFrom == 0 ||
            !parseContentRange(headers.get("Content-Range"), first, last, total) ||
            first != resumeFrom || last + 1 != total) {
            body = Body::Refused;
            refusal =
                "the answer is not the rest of the archive (" + headers.get("Content-Range") + ")";
            return false;
        }
        if (!expected.sha256.empty() && !digest.start(::fileno(file), resumeFrom)) {
            body = Body::Refused;
            refusal = "the kept part of the archive cannot be read";
            return false;
        }
        body = Body::Rest;
        received = resumeFrom;
        if (std::string named = validatorOf(headers); !named.empty()) validator = std::move(named);
        return true;
    }
    body = Body::Dropped;
    return true;
}

bool DownloadRecord::writeChunk(const void* bytes, size_t n) {
    if (body != Body::Whole && body != Body::Rest) return true;  // only archive bytes are kept
    if (maxBytes > 0 && static_cast<uint64_t>(received) + n > maxBytes) {
        body = Body::Refused;
        refusal = "the archive is larger than its bundle (more than " + std::to_string(maxBytes) +
                  " bytes)";
        return false;
    }
    // Signed: the digest's thread hashes each whole block and then appends it to the file.
    const bool written =
        expected.sha256.empty() ? std::fwrite(bytes, 1, n, file) == n : digest.update(bytes, n);
    if (!written) {
        writeFailed = true;
        return false;
    }
    onBytes(static_cast<uint32_t>(n));
    // The whole archive is here: the main thread finds the digest done.
    if (!expected.sha256.empty() && static_cast<long long>(received) == expected.bytes)
        digest.finish();
    return true;
}

std::string DownloadRecord::archiveMismatch() {
    if (expected.required && (expected.sha256.empty() || expected.bytes < 0))
        return "the manifest names no SHA-256 and size for the archive";
    if (expected.bytes >= 0 && static_cast<long long>(received) != expected.bytes)
        return std::to_string(received) + " bytes, the manifest says " +
               std::to_string(expected.bytes);
    if (expected.sha256.empty()) return "";
    const std::string actual = digest.finish();
    return actual == expected.sha256
               ? ""
               : "SHA-256 " + actual + ", the manifest says " + expected.sha256;
}

std::vector<float> DownloadRecord::addProgress(float progress) {
    pendingProgress.push_back(progress);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver < kHandOverInterval) return {};
    lastHandOver = now;
    return std::exchange(pendingProgress, {});
}

std::vector<float> DownloadRecord::takePendingProgress() {
    return std::exchange(pendingProgress, {});
}
