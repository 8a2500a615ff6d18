/*
 * Turns a directory of bundle sources into two outputs: a site for the server and a "bundles"
 * folder for the app's assets, each with its archives and a bundles.xml manifest. Both output
 * folders are cleared first; then each source directory holding a description is checked, packed,
 * copied where it ships and entered in one or both manifests, which are built in memory. The
 * manifests are saved last, so a failing bundle stops the run before either is written. Failures
 * come back as false, and the helpers share one `error` string. Only the server's manifest is
 * signed and carries archive digests.
 */
#include "tools/bundle/SiteBuilder.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "Classes/bundles/BundleId.h"
#include "Classes/bundles/ContentSignature.h"
#include "tools/bundle/BundlePacker.h"

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Its presence allows a later run to delete the folder's contents, so it is written into each
// output folder.
constexpr const char* kMarker = ".trel-generated";
// Marks a directory as a bundle source, and is left out of the packed archive.
constexpr const char* kDescription = "bundle.xml";

// Empties `dir` when this tool made it (its marker is there) or it is empty or missing.
bool prepareOutput(const fs::path& dir, std::string& error) {
    std::error_code ec;
    // Only a folder that exists, has contents and lacks the marker is refused. A missing or empty
    // one passes, so the first build needs no preparation.
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec) && !fs::exists(dir / kMarker, ec)) {
        error = "refusing to replace " + dir.string() + ": it was not made by trel-bundle";
        return false;
    }
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    // Written after the clearing, which removes the old marker too, and before any bundle is
    // packed: a run that fails later leaves a folder that the next run may clear.
    XMLDocument marker;
    marker.InsertEndChild(marker.NewComment(" made by trel-bundle site; replaced on every build "));
    marker.SaveFile((dir / kMarker).c_str());
    return true;
}

// The child `name` of `e` with `text`, replacing the first existing one (or added at the end,
// or in front when `first`).
void setChild(XMLElement* e, const char* name, const std::string& text, bool first = false) {
    XMLElement* child = e->FirstChildElement(name);
    if (child == nullptr) {
        child = e->GetDocument()->NewElement(name);
        if (first)
            e->InsertFirstChild(child);
        else
            e->InsertEndChild(child);
    }
    child->SetText(text.c_str());
}

// Deleting a child frees it, so the search starts again from the first match each time instead of
// stepping on from a deleted node.
void removeChildren(XMLElement* e, const char* name) {
    while (XMLElement* child = e->FirstChildElement(name)) e->DeleteChild(child);
}

// A tinyxml2 node belongs to its document, so `config` is cloned into each manifest rather than
// moved. The returned root is owned by `doc` and lives only as long as it does.
XMLElement* newManifest(XMLDocument& doc, const XMLElement* config) {
    doc.InsertEndChild(doc.NewDeclaration());
    XMLElement* root = doc.NewElement("bundles");
    doc.InsertEndChild(root);
    if (config != nullptr) root->InsertEndChild(config->DeepClone(&doc));
    return root;
}

bool save(XMLDocument& doc, const fs::path& path, std::string& error) {
    if (doc.SaveFile(path.c_str()) == tinyxml2::XML_SUCCESS) return true;
    error = "cannot write " + path.string();
    return false;
}

// The manifest's text, signed when there is a key, written to `path`.
bool saveSigned(XMLDocument& doc, const std::string& key, const fs::path& path, std::string& error) {
    if (key.empty()) return save(doc, path, error);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // The signature covers text, so the manifest is printed to memory first and the signed result
    // is written as it is, in binary mode. Saving the document again would not go through the
    // signer.
    const auto signedText = content_signature::sign(key, printer.CStr(), error);
    if (!signedText) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f != nullptr && std::fwrite(signedText->data(), 1, signedText->size(), f) == signedText->size();
    if (f != nullptr && std::fclose(f) != 0) return false;
    if (!written) error = "cannot write " + path.string();
    return written;
}

}  // namespace

bool SiteBuilder::build(const Options& options, Summary& summary, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(options.content, ec)) {
        error = options.content.string() + " is not a directory";
        return false;
    }
    const fs::path assetBundles = options.assets / "bundles";
    if (!prepareOutput(options.site, error) || !prepareOutput(assetBundles, error)) return false;

    // `config` points into this document, so it has to live until both manifests have taken their
    // copies. Both site.xml and its <config> are optional.
    XMLDocument siteDescription;
    const XMLElement* config = nullptr;
    const fs::path siteFile = options.content / "site.xml";
    if (fs::exists(siteFile, ec)) {
        if (siteDescription.LoadFile(siteFile.c_str()) != tinyxml2::XML_SUCCESS ||
            siteDescription.FirstChildElement("site") == nullptr) {
            error = siteFile.string() + ": not a <site> document";
            return false;
        }
        config = siteDescription.FirstChildElement("site")->FirstChildElement("config");
    }

    XMLDocument serverDoc, assetDoc;
    XMLElement* serverRoot = newManifest(serverDoc, config);
    XMLElement* assetRoot = newManifest(assetDoc, config);
    const bool signing = !options.signingKey.empty();
    // The version goes only into a signed server manifest, and only when it is above 0; the
    // assets' manifest never gets one.
    if (signing && options.manifestVersion > 0)
        serverRoot->SetAttribute("version", std::to_string(options.manifestVersion).c_str());

    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(options.content, ec))
        if (entry.is_directory() && fs::exists(entry.path() / kDescription)) sources.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the manifests' entries in the same
    // order from build to build.
    std::sort(sources.begin(), sources.end());

    for (const fs::path& source : sources) {
        const std::string id = source.filename().string();
        const fs::path descriptionFile = source / kDescription;
        // Whitespace is preserved so that texts reach the manifests as they were written. `bundle`
        // points into this document and is valid for this round of the loop only.
        XMLDocument description(true, tinyxml2::PRESERVE_WHITESPACE);
        const XMLElement* bundle = nullptr;
        if (description.LoadFile(descriptionFile.c_str()) != tinyxml2::XML_SUCCESS ||
            (bundle = description.FirstChildElement("bundle")) == nullptr) {
            error = descriptionFile.string() + ": not a <bundle> document";
            return false;
        }
        // The directory name becomes the id and part of output file names, so it is checked before
        // any path is built from it.
        if (!BundleId::isSafe(id)) {
            error = source.string() + ": the directory name is not a usable bundle id";
            return false;
        }
        const char* shipText = bundle->Attribute("ship");
        const std::string ship = shipText != nullptr ? shipText : "server";
        if (ship != "server" && ship != "assets" && ship != "both") {
            error = descriptionFile.string() + ": ship must be server, assets or both";
            return false;
        }
        // "server" gives true/false, "assets" false/true and "both" true/true, so at least one of
        // the two is set.
        const bool onServer = ship != "assets";
        const bool inAssets = ship != "server";
        const bool stream = bundle->BoolAttribute("stream", false);
        const XMLElement* fileElement = bundle->FirstChildElement("file");
        const std::string file =
            fileElement != nullptr && fileElement->GetText() != nullptr ? fileElement->GetText() : id + ".zip";
        if (!BundleId::isSafe(file)) {
            error = descriptionFile.string() + ": <file> must be a plain file name";
            return false;
        }
        if (stream && (!onServer || !fs::is_regular_file(source / "video.mp4", ec))) {
            error = descriptionFile.string() + ": stream needs a server bundle with a video.mp4";
            return false;
        }

        // Each bundle is packed once: into the site if the server has it, otherwise straight into
        // the assets. One that ships both ways is copied from the site below, so both places hold
        // the same bytes.
        const fs::path archive = (onServer ? options.site : assetBundles) / file;
        const std::optional<uint64_t> size =
            BundlePacker::pack(source, archive, options.password, {kDescription}, error);
        if (!size) {
            error = id + ": " + error;
            return false;
        }
        // The largest size accepted is 2147483647 bytes; one byte more is refused.
        if (*size > static_cast<uint64_t>(INT32_MAX)) {
            error = id + ": more than 2 GiB unpacked does not fit the catalogue";
            return false;
        }
        if (onServer && inAssets) fs::copy_file(archive, assetBundles / file, fs::copy_options::overwrite_existing, ec);
        // Each step runs only if `ec` is still clear, so the check below reports the first
        // failure.
        if (!ec && stream) {
            fs::create_directories(options.site / "stream", ec);
            if (!ec) fs::copy_file(source / "video.mp4", options.site / "stream" / (id + ".mp4"), ec);
        }
        if (ec) {
            error = id + ": " + ec.message();
            return false;
        }

        std::string digest;
        uintmax_t archiveSize = 0;
        // Digest and size are taken from the finished archive on disk. Without a key `digest`
        // stays empty, and addEntry then leaves both elements out.
        if (onServer && signing) {
            const auto sha = content_signature::sha256OfFile(archive.string());
            archiveSize = fs::file_size(archive, ec);
            if (!sha || ec) {
                error = id + ": cannot read " + archive.string() + " back for its digest";
                return false;
            }
            digest = *sha;
        }

        // Copies the description into a manifest, dropping "ship" and "stream", which only steer
        // this build. An "online" link in the description wins over the default one, whereas a
        // "local" there is always removed, so `local` alone decides.
        const auto addEntry = [&](XMLDocument& doc, XMLElement* root, bool local) {
            auto* entry = bundle->DeepClone(&doc)->ToElement();
            entry->DeleteAttribute("ship");
            entry->DeleteAttribute("stream");
            entry->SetAttribute("id", id.c_str());
            setChild(entry, "file", file, true);
            setChild(entry, "uncompressedSize", std::to_string(*size));
            if (stream && entry->FirstChildElement("online") == nullptr)
                setChild(entry, "online", "stream/" + id + ".mp4");
            removeChildren(entry, "local");
            if (local) setChild(entry, "local", "true");
            if (root == serverRoot && !digest.empty()) {
                setChild(entry, "archiveSize", std::to_string(archiveSize));
                setChild(entry, "sha256", digest);
            }
            root->InsertEndChild(entry);
        };
        // A bundle shipped both ways stays local after the app merges the server's manifest:
        // it is never evicted and comes back from the assets.
        if (onServer) addEntry(serverDoc, serverRoot, inAssets);
        if (inAssets) addEntry(assetDoc, assetRoot, true);
        // The counts add to what the caller passed in. A bundle shipped both ways raises all
        // three, so the last two can sum to more than `bundles`.
        ++summary.bundles;
        summary.onServer += onServer ? 1 : 0;
        summary.inAssets += inAssets ? 1 : 0;
    }
    return saveSigned(serverDoc, options.signingKey, options.site / "bundles.xml", error) &&
           save(assetDoc, assetBundles / "bundles.xml", error);
}
