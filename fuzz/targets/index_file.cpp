// The index file reader on arbitrary bytes: decoding never reads or allocates beyond the
// input, and what decodes encodes back to bytes that decode to the same records.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classes/bundles/BundleIndexFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    BundleIndexFile::Contents contents;
    if (BundleIndexFile::decode(bytes, contents) != BundleIndexFile::Status::Ok) return 0;
    fuzz::check(contents.version == BundleIndexFile::kVersion, "Ok with another version");
    // Records by id as the catalogue keeps them (a later duplicate replaces an earlier one).
    std::map<std::string, BundleInfo> bundles;
    for (const auto& record : contents.records) bundles[record.info.id] = record.info;
    const std::vector<uint8_t> again = BundleIndexFile::encode(contents.maxCacheSize, bundles);
    BundleIndexFile::Contents decoded;
    fuzz::check(BundleIndexFile::decode(again, decoded) == BundleIndexFile::Status::Ok,
          "encoded records do not decode");
    fuzz::check(decoded.maxCacheSize == contents.maxCacheSize, "the cache limit changed");
    std::map<std::string, BundleInfo> back;
    for (const auto& record : decoded.records) back[record.info.id] = record.info;
    fuzz::check(BundleIndexFile::encode(decoded.maxCacheSize, back) == again,
          "encode(decode(encode(x))) differs from encode(x)");
    return 0;
}
