#pragma once
// One bundle of the catalogue: what its manifest entry says, and what the app did with it.
// Plain copyable record.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Name -> text pairs in one vector sorted by name (byte-wise), each name once: a record's
/// handful of attributes in one allocation, read like a map.
class BundleAttributes {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    BundleAttributes() = default;
    /// Later pairs of a name replace earlier ones.
    BundleAttributes(std::initializer_list<Entry> pairs) {
        for (const Entry& e : pairs) insert_or_assign(e.first, e.second);
    }

    /// The pairs in any order; of the pairs of one name the last one stays.
    static BundleAttributes fromUnsorted(std::vector<Entry> pairs) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        BundleAttributes out;
        out.entries.reserve(pairs.size());
        for (Entry& e : pairs) {
            if (!out.entries.empty() && out.entries.back().first == e.first)
                out.entries.back().second = std::move(e.second);
            else
                out.entries.push_back(std::move(e));
        }
        return out;
    }

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void reserve(size_t n) { entries.reserve(n); }

    /// The pair of `name`, or end().
    const_iterator find(std::string_view name) const {
        const auto it = lowerBound(name);
        return it != entries.end() && it->first == name ? it : entries.end();
    }
    /// The text of `name`; std::out_of_range when there is none.
    const std::string& at(std::string_view name) const {
        const auto it = find(name);
        if (it == entries.end()) throw std::out_of_range("no attribute " + std::string(name));
        return it->second;
    }
    /// The text of `name`, inserted empty when there is none.
    std::string& operator[](std::string_view name) { return slot(name); }
    void insert_or_assign(std::string_view name, std::string value) {
        slot(name) = std::move(value);
    }
    /// Writes every pair of `other` here, name by name.
    void assign(BundleAttributes&& other) {
        for (Entry& e : other.entries) slot(e.first) = std::move(e.second);
    }

    bool operator==(const BundleAttributes&) const = default;

private:
    std::vector<Entry>::const_iterator lowerBound(std::string_view name) const {
        return std::lower_bound(entries.begin(), entries.end(), name,
                                [](const Entry& e, std::string_view n) { return e.first < n; });
    }
    std::string& slot(std::string_view name) {
        // Names mostly come in order (the index file writes them so): appending is the fast path.
        if (entries.empty() || entries.back().first < name)
            return entries.emplace_back(name, "").second;
        const auto at = entries.begin() + (lowerBound(name) - entries.cbegin());
        if (at->first == name) return at->second;
        return entries.emplace(at, std::string(name), std::string())->second;
    }

    std::vector<Entry> entries;
};

struct BundleInfo {
    /// Every child element of the manifest entry: element name -> element text (an empty
    /// element reads as "").
    BundleAttributes attributes;
    std::string id;
    /// Archive file name: relative to the server's base address, or below "bundles/" in
    /// the assets for a local bundle.
    std::string file;
    std::string type;
    bool autoload = false;
    /// The archive is unpacked in the bundle's cache directory.
    bool unpacked = false;
    /// Transient mark while a network manifest is merged.
    bool markedForRemove = false;
    std::string serial;
    /// Set by a merge when the serial differs from the known one.
    bool serialChanged = false;
    int32_t priority = 0;
    /// Bytes the bundle takes in the cache.
    int32_t uncompressedSize = 0;
    /// Seconds since 1970-01-01 UTC.
    int32_t lastUsed = 0;
    /// Streaming location: absolute (contains ":/") or relative to "BundlesSite".
    std::string online;
    /// Set when its download is requested, cleared after unpacking (stays after a failed
    /// download).
    bool downloadRequested = false;
    bool local = false;
    bool updatable = true;
    /// Asked for automatically in this run (not stored): it is not asked for again
    /// automatically, whatever became of it.
    bool autoRequested = false;
    /// Its download failed in this run (not stored); downloadRequested stays set.
    bool downloadFailed = false;
};
