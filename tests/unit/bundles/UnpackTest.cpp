/*
 * Checks how a bundle archive becomes a bundle directory, and what is left behind when that fails.
 * Archives are built in a scratch directory by a packing helper, ZipWriter or the zip command, and
 * some are then damaged at chosen bytes. They go in by three routes: unzipFile writes straight
 * into a given directory, unzipBundle does the whole job before it returns, and the download route
 * hands the archive to an unpack thread whose end arrives in a drawn frame. Outcomes are read from
 * the catalogue record, the files on disk, the recorded platform events and often a second service
 * that reloads the saved index.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "engine/base/Scheduler.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"
#include "tools/bundle/ZipWriter.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

// Shared ground for the tests below. Here catalogue() is the MediaBundles service under test, and
// the catalogue() called on it holds the bundle records, hence the doubled calls. The recorded
// events build up over a test, so a test that unpacks several archives in a loop clears them
// before each one, or its count of errors would include those of earlier rounds.
class UnpackTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Requests an earlier test left under way are dropped, and the answers already on
        // their way to the main thread delivered now: the frames these tests draw would bring
        // them into this test's events.
        engine::HttpClient::getInstance().shutdown();
        // Comes after the shutdown, so that no further request can queue an answer behind it, and
        // before clearEvents, so that whatever the delivered answers record is wiped as well.
        engine::SceneManager::getInstance().getScheduler()->runFunctionsInMainThread();
        platform->clearEvents();
    }
    /// A bundle source: a video (stored), a text file two levels deep (deflated), a picture.
    fs::path makeSource() {
        const fs::path src = dir / "src";
        std::string video(70000, '\0');
        // Takes bits 13 to 20 of the product: bytes 0, 1 and 2 are 0x00, 0xbb and 0x77. The data
        // looks like noise, so a shifted or swapped piece would show in a comparison, yet it is
        // the same on every run.
        for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 2654435761u) >> 13);
        trel_test::writeFile(src / "video.mp4", video);
        std::string text;
        for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
        trel_test::writeFile(src / "games/music/keytar.xml", text);
        trel_test::writeFile(src / "thumb.png", "not really a png");
        return src;
    }
    // Puts a fresh record in the catalogue, replacing one with the same id, and returns a
    // reference to the stored record, so a caller can set more fields on it, as in
    // add("NEW").uncompressedSize = 50. The request flag starts as true so that tests can see the
    // unpacking clear it.
    BundleInfo& add(const std::string& id) {
        BundleInfo b;
        b.id = id;
        b.file = id + ".zip";
        b.downloadRequested = true;
        return catalogue().catalogue().record(id) = b;
    }
    /// A download of `id` has arrived at `archive`: hands it over as the server access does
    /// and draws frames until its unpacking has ended on the main thread.
    static void downloaded(MediaBundles& bundles, const std::string& id, const fs::path& archive) {
        // unpackBundle only hands the archive over; the end of the work is delivered by the frames
        // that stepUntil draws. A failed ASSERT here leaves this helper but not the test that
        // called it, so the caller's own checks still run.
        trel_test::response(bundles).unpackBundle(id, archive.c_str());
        ASSERT_TRUE(trel_test::stepUntil([&] { return !bundles.unpacking(id); }));
    }
    // A snapshot of the unpack errors recorded since the last clearEvents. Tests compare its size
    // with 1 as well as its text, so a failure that is reported twice does not pass.
    std::vector<trel_test::RecordedEvent> unzipErrors() { return platform->eventsOf("quality", "MediaBundles:unzipError"); }
    /// A hand-made archive (our writer) with these entries, encrypted with the right password.
    fs::path archiveOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
        // Entries go in exactly as listed, with no sorting and no merging of equal names, which
        // the tests on archive order and on repeated paths rely on. Only the listed names are
        // written: no entries are added for the folders in them.
        const fs::path path = dir / name;
        ZipWriter zip(path.string(), trel_test::kPassword);
        for (const auto& [entry, data] : entries)
            zip.add(entry, std::vector<uint8_t>(data.begin(), data.end()), ZipWriter::Method::Deflate);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a path.
        EXPECT_TRUE(zip.finish()) << zip.error();
        return path;
    }
};

// The full good case through unzipBundle, which has finished by the time it returns: the files
// match their sources, the record is marked unpacked and no longer requested, and the archive
// itself is gone.
TEST_F(UnpackTest, ToolArchiveIsUnpackedIntoTheBundleDirectory) {
    const fs::path src = makeSource();
    std::string size;
    trel_test::pack(src, dir / "A.zip", trel_test::kPassword, &size);
    // The size answered by pack is that of the unpacked contents, not of the archive: 70000 bytes
    // of video, the text file, and the 16 characters of "not really a png".
    EXPECT_EQ(size, std::to_string(70000 + fs::file_size(src / "games/music/keytar.xml") + 16));
    add("A");
    catalogue().unzipBundle("A", (dir / "A.zip").c_str());
    const auto& a = catalogue().catalogue().record("A");
    EXPECT_TRUE(a.unpacked);
    EXPECT_FALSE(a.downloadRequested);
    EXPECT_NEAR(a.lastUsed, static_cast<double>(std::time(nullptr)), 5);
    EXPECT_FALSE(fs::exists(dir / "A.zip"));
    const fs::path out = trel_test::bundlePaths().bundlePath("A");
    EXPECT_EQ(trel_test::filesBelow(out), (std::vector<std::string>{"games/music/keytar.xml", "thumb.png", "video.mp4"}));
    for (const char* f : {"video.mp4", "games/music/keytar.xml", "thumb.png"})
        EXPECT_EQ(trel_test::readFile(out / f), trel_test::readFile(src / f)) << f;
    EXPECT_TRUE(unzipErrors().empty());
    // A second service knows only what it loads from disk, so this shows that the unpacked mark
    // was saved to the index and not just set in memory.
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_TRUE(reloaded.catalogue().at("A").unpacked);
}

TEST_F(UnpackTest, EntriesOfSeveralPiecesComeOutWholeAndADamagedLatePieceFailsOnTheChecksum) {
    // Bigger than the pieces the entries are read and decrypted in, stored and deflated.
    std::string video(3500000, '\0'), text;
    for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The counter is a long because the product outgrows a 32-bit int: 299999 * 7919 is
    // 2375692081, above 2147483647. The smaller loops further down stay far below that and use an
    // int.
    for (long i = 0; i < 300000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
    const fs::path zip = dir / "big.zip";
    {
        ZipWriter writer(zip.string(), trel_test::kPassword);
        writer.add("video.mp4", std::vector<uint8_t>(video.begin(), video.end()), ZipWriter::Method::Store);
        writer.add("story.txt", std::vector<uint8_t>(text.begin(), text.end()), ZipWriter::Method::Deflate);
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    // Kept in memory because unpacking deletes the file; the damaged copy below is made from these
    // bytes and written to the same path.
    const std::string archive = trel_test::readFile(zip);
    add("B");
    catalogue().unzipBundle("B", zip.c_str());
    ASSERT_TRUE(catalogue().catalogue().record("B").unpacked)
        << (unzipErrors().empty() ? "" : unzipErrors()[0].text);
    EXPECT_EQ(trel_test::readFile(fs::path(trel_test::bundlePaths().bundlePath("B")) / "video.mp4"),
              video);
    EXPECT_EQ(trel_test::readFile(fs::path(trel_test::bundlePaths().bundlePath("B")) / "story.txt"),
              text);

    std::string damaged = archive;
    // The first match of the name is in the entry's local header. Skipping its 9 characters and
    // the 12 bytes of encryption header reaches the data, which holds as long as the writer puts
    // no extra field between name and data. The entry is stored, so there is no decompressor to
    // trip over the change and only the checksum can show it.
    damaged[damaged.find("video.mp4") + 9 + 12 + 3000000] ^= 0x5a;  // in the video's third piece
    trel_test::writeFile(zip, damaged);
    add("C");
    catalogue().unzipBundle("C", zip.c_str());
    EXPECT_FALSE(catalogue().catalogue().record("C").unpacked);
    // Events were not cleared after the first archive, so a count of one also says that the
    // undamaged archive raised no error.
    ASSERT_EQ(unzipErrors().size(), 1u);
    EXPECT_EQ(unzipErrors()[0].text, "unzip: error uncompressing file video.mp4 (-105)");
}

// Entries are unpacked several at once, so a later entry can fail before an earlier one
// does: the failure reported is still the first in archive order, and what stays is the
// entries before it, whole.
TEST_F(UnpackTest, FirstFailureInArchiveOrderIsReportedAndOnlyTheEntriesBeforeItStay) {
    // What each entry should unpack to, kept by name so that the files that stay can be compared
    // byte for byte.
    std::map<std::string, std::string> contents;
    std::string big(3500000, '\0');  // several pieces, stored: it fails only on its CRC at the end
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::vector<std::string> names = {"a.txt", "big.bin", "c.txt", "d.txt", "e.txt", "f.txt"};
    const fs::path zip = dir / "order.zip";
    {
        ZipWriter writer(zip.string(), trel_test::kPassword);
        for (const std::string& name : names) {
            std::string text;
            for (int i = 0; i < 8000; ++i)
                text += name + " " + std::to_string(i * 7919 % 10007) + "\n";
            contents[name] = name == "big.bin" ? big : text;
            writer.add(name, std::vector<uint8_t>(contents[name].begin(), contents[name].end()),
                       name == "big.bin" ? ZipWriter::Method::Store : ZipWriter::Method::Deflate);
        }
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    const std::string archive = trel_test::readFile(zip);
    // Offset of a byte inside an entry's data, past the encryption header.
    const auto inside = [&](const std::string& name, size_t at) {
        // For "d.txt" and 2 this is 5 + 12 + 2 = 19 bytes past the start of the name in its local
        // header. The first match is the right one because the local headers come before the
        // central directory, which repeats the names.
        return archive.find(name) + name.size() + 12 + at;
    };
    struct Case {
        // Offsets into the whole archive, as inside() answers them, not into an entry.
        std::vector<size_t> damaged;  // bytes flipped
        std::string reported;         // the start of the one event
        std::vector<std::string> staying;
    };
    // The text entries are deflated, so a byte changed near their start can fail in the
    // decompressor or on the checksum; their expected messages stop at the bracket and leave the
    // code open. The stored big.bin can fail only on its checksum, so its code is given in full.
    const Case cases[] = {
        // big.bin fails last in time (its CRC after 3.5 MB), d.txt at once: big.bin is reported.
        {{inside("big.bin", big.size() - 10), inside("d.txt", 2)},
         "unzip: error uncompressing file big.bin (-105)",
         {"a.txt"}},
        {{inside("d.txt", 2)},
         "unzip: error uncompressing file d.txt (",
         {"a.txt", "big.bin", "c.txt"}},
        {{inside("a.txt", 2)}, "unzip: error uncompressing file a.txt (", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        platform->clearEvents();
        // Each case starts again from the undamaged bytes, so damage from an earlier case does not
        // add up. XOR with a value other than zero is certain to change the byte.
        std::string bytes = archive;
        for (size_t at : c.damaged) bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        trel_test::writeFile(zip, bytes);
        const fs::path out = dir / "order-out";
        // Emptied for each case; files left by the one before would otherwise be counted among
        // those that stay.
        fs::remove_all(out);
        fs::create_directories(out);
        // Called directly and not through unzipBundle, which drops its staging directory on
        // failure: only here can the entries written before the failure still be seen.
        EXPECT_FALSE(trel_test::unzipFile(zip.c_str(), out.string()));
        ASSERT_EQ(unzipErrors().size(), 1u);
        // rfind with position 0 can match only at the very start, so this is a prefix test: it
        // answers 0 on a match and npos otherwise.
        EXPECT_EQ(unzipErrors()[0].text.rfind(c.reported, 0), 0u) << unzipErrors()[0].text;
        EXPECT_EQ(trel_test::filesBelow(out), c.staying);
        for (const std::string& name : c.staying)
            EXPECT_EQ(trel_test::readFile(out / name), contents[name]) << name;
    }
}

// Where two entries write the same file, or one writes a file where another needs a
// directory, the order of writing decides the outcome: it is the archive's order.
TEST_F(UnpackTest, EntriesWritingTheSamePathComeOutAsInArchiveOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        bool ok;
        // The whole message this time, not just its start. It stays empty for the cases that
        // succeed.
        std::string message;  // with "OUT" for the destination
        std::map<std::string, std::string> staying;
    };
    // In the second case "x//./y" and "x/y" name one file, so comparing the raw names would not
    // show that the two entries collide. In the third, "a/b" has already made "a" a directory, so
    // "a" cannot be opened as a file; "a/b" was complete by then and stays.
    const Case cases[] = {
        {"the same name twice",
         {{"a.txt", "first"}, {"a.txt", "second"}},
         true,
         "",
         {{"a.txt", "second"}}},
        {"the same file, spelt apart",
         {{"x//./y", "first"}, {"x/y", "second"}},
         true,
         "",
         {{"x/y", "second"}}},
        {"a file where a directory was made",
         {{"a/b", "inner"}, {"a", "file"}},
         false,
         "Error opening file OUT/a",
         {{"a/b", "inner"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform->clearEvents();
        const fs::path out = dir / "same-out";
        fs::remove_all(out);
        fs::create_directories(out);
        // The path that archiveOf returns is a temporary. It lives until the end of this full
        // expression, so the pointer from c_str() is valid for the whole call but must not be kept
        // beyond it.
        EXPECT_EQ(trel_test::unzipFile(archiveOf(c.entries, "same.zip").c_str(), out.string()),
                  c.ok);
        std::vector<std::string> messages;
        for (const auto& e : unzipErrors()) messages.push_back(e.text);
        std::string message = c.message;
        // The destination is known only at run time, so the case table holds the marker OUT, and
        // it is replaced here: "Error opening file OUT/a" ends in the real path of same-out
        // followed by "/a".
        if (const size_t at = message.find("OUT"); at != std::string::npos)
            message.replace(at, 3, out.string());
        // Comparing whole lists covers both outcomes in one line: no message at all on success,
        // and exactly this one on failure.
        EXPECT_EQ(messages, c.ok ? std::vector<std::string>{} : std::vector<std::string>{message});
        std::vector<std::string> files;
        for (const auto& [name, text] : c.staying) {
            files.push_back(name);
            EXPECT_EQ(trel_test::readFile(out / name), text) << name;
        }
        EXPECT_EQ(trel_test::filesBelow(out), files);
    }
}

// A bundle of one file is not flattened: the bundle path is still a directory, with the file under
// its own name inside it.
TEST_F(UnpackTest, SingleVideoEntryGivesADirectoryWithThatFile) {
    trel_test::writeFile(dir / "one/video.mp4", "frames");
    trel_test::pack(dir / "one", dir / "one.zip");
    add("ONE");
    catalogue().unzipBundle("ONE", (dir / "one.zip").c_str());
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("ONE")),
              (std::vector<std::string>{"video.mp4"}));
}

// An entry without any data must still create its file. A writer that opened the output only when
// the first bytes arrived would leave empty.txt out while everything else looked right.
TEST_F(UnpackTest, EmptyFileComesOutEmpty) {
    trel_test::writeFile(dir / "e/empty.txt", "");
    trel_test::writeFile(dir / "e/video.mp4", "frames");
    trel_test::pack(dir / "e", dir / "e.zip");
    add("EMPTY");
    catalogue().unzipBundle("EMPTY", (dir / "e.zip").c_str());
    EXPECT_TRUE(catalogue().catalogue().record("EMPTY").unpacked);
    EXPECT_TRUE(unzipErrors().empty());
    EXPECT_TRUE(fs::is_regular_file(trel_test::bundlePaths().bundlePath("EMPTY") + "/empty.txt"));
    EXPECT_EQ(fs::file_size(trel_test::bundlePaths().bundlePath("EMPTY") + "/empty.txt"), 0u);
}

TEST_F(UnpackTest, InfoZipArchiveWithDirectoryEntriesIsUnpacked) {
    const fs::path src = makeSource();
    std::string out;
    // Runs from inside the source folder so that entry names are relative to it. With -r, zip also
    // stores an entry for each folder, which archives made by archiveOf do not have.
    ASSERT_EQ(trel_test::run("cd " + trel_test::quoted(src) + " && zip -q -r -P '" + trel_test::kPassword + "' " +
                             trel_test::quoted(dir / "iz.zip") + " .", &out), 0) << out;
    // Makes sure that the archive really holds a folder entry, or the test would prove nothing.
    // The pipeline's status is that of grep, which is 0 only if a line matched, and the $ keeps
    // the line for games/music/keytar.xml from counting.
    ASSERT_EQ(trel_test::run("unzip -l " + trel_test::quoted(dir / "iz.zip") + " | grep -c 'games/music/$'", &out), 0);
    add("IZ");
    catalogue().unzipBundle("IZ", (dir / "iz.zip").c_str());
    EXPECT_TRUE(catalogue().catalogue().record("IZ").unpacked);
    EXPECT_EQ(
        trel_test::readFile(trel_test::bundlePaths().bundlePath("IZ") + "/games/music/keytar.xml"),
        trel_test::readFile(src / "games/music/keytar.xml"));
}

// Checks the archives against an independent reader: Info-ZIP's unzip has to get the same bytes
// out of them with the password, and must fail without it. pack is called with no password here
// and uses its default, which the first command shows to be kPassword.
TEST_F(UnpackTest, ToolArchiveIsReadableByInfoZipAndRefusedWithoutThePassword) {
    const fs::path src = makeSource();
    trel_test::pack(src, dir / "A.zip");
    std::string out;
    ASSERT_EQ(trel_test::run("unzip -q -P '" + trel_test::kPassword + "' " + trel_test::quoted(dir / "A.zip") + " -d " +
                             trel_test::quoted(dir / "iz"), &out), 0) << out;
    EXPECT_EQ(trel_test::readFile(dir / "iz/video.mp4"), trel_test::readFile(src / "video.mp4"));
    EXPECT_EQ(trel_test::readFile(dir / "iz/games/music/keytar.xml"), trel_test::readFile(src / "games/music/keytar.xml"));
    // Without a password (no terminal to ask on) and with a wrong one, nothing is extracted.
    EXPECT_NE(trel_test::run("setsid -w unzip -o " + trel_test::quoted(dir / "A.zip") + " -d " +
                             trel_test::quoted(dir / "none") + " < /dev/null", &out), 0);
    EXPECT_NE(trel_test::run("unzip -o -P wrong " + trel_test::quoted(dir / "A.zip") + " -d " +
                             trel_test::quoted(dir / "wrong"), &out), 0);
    EXPECT_TRUE(trel_test::filesBelow(dir / "none").empty());
    // The format's one-byte password check passes a wrong password for 1 entry in 256; such
    // an entry then fails its CRC, so no file ever comes out with the right content.
    for (const std::string& f : trel_test::filesBelow(dir / "wrong"))
        EXPECT_NE(trel_test::readFile(dir / "wrong" / f), trel_test::readFile(src / f)) << f;
}

// Data decrypted with the wrong key is noise, and the decompressor or the checksum then rejects
// it. Which code results depends on that noise, so only the start of the message is compared.
TEST_F(UnpackTest, WrongPasswordFailsCompressedEntriesInDecompression) {
    trel_test::writeFile(dir / "txt/story.txt", std::string(5000, 'a'));  // deflated
    trel_test::pack(dir / "txt", dir / "T.zip", "other-password");
    add("T");
    catalogue().unzipBundle("T", (dir / "T.zip").c_str());
    EXPECT_FALSE(catalogue().catalogue().record("T").unpacked);
    EXPECT_FALSE(catalogue().catalogue().record("T").downloadRequested);
    // The archive is deleted even though it may be sound and only the password differs: a later
    // attempt has to fetch it again, which the cleared request flag allows.
    EXPECT_FALSE(fs::exists(dir / "T.zip"));
    const auto errors = unzipErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("unzip: error uncompressing file story.txt (", 0), 0u) << errors[0].text;
    // The message goes into an event that is reported, so neither the password used for packing
    // nor the one used for unpacking may appear in it.
    EXPECT_EQ(errors[0].text.find("other-password"), std::string::npos);
    EXPECT_EQ(errors[0].text.find(trel_test::kPassword), std::string::npos);
}

// Stored data passes through without decoding, so with a wrong password the unpacker gets all the
// way to the end of the entry before the checksum shows that the content is noise. That makes the
// code predictable, and the full message can be compared.
TEST_F(UnpackTest, WrongPasswordFailsStoredEntriesOnTheirChecksum) {
    trel_test::writeFile(dir / "vid/video.mp4", std::string(5000, 'v'));  // stored
    trel_test::pack(dir / "vid", dir / "V.zip", "other-password");
    add("V");
    catalogue().unzipBundle("V", (dir / "V.zip").c_str());
    EXPECT_FALSE(catalogue().catalogue().record("V").unpacked);
    const auto errors = unzipErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "unzip: error uncompressing file video.mp4 (-105)");
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_FALSE(reloaded.catalogue().at("V").unpacked);
}

TEST_F(UnpackTest, CorruptedStoredDataFailsOnTheChecksumAndLeavesNoHalfTree) {
    trel_test::writeFile(dir / "c/a.txt", "first file");
    trel_test::writeFile(dir / "c/video.mp4", std::string(4000, 'v'));
    trel_test::pack(dir / "c", dir / "C.zip");
    std::string bytes = trel_test::readFile(dir / "C.zip");
    // The data starts 9 characters of name and 12 bytes of encryption header after the match; 100
    // more lands well inside the 4000 bytes of video, so no header is touched and the archive
    // still opens normally.
    const size_t at = bytes.find("video.mp4") + 9 + 12 + 100;  // inside the stored video data
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    trel_test::writeFile(dir / "C.zip", bytes);
    add("C");
    catalogue().unzipBundle("C", (dir / "C.zip").c_str());
    EXPECT_FALSE(catalogue().catalogue().record("C").unpacked);
    // The file written before the failure went with the staging directory: no half tree.
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("C")));
    // Looks below the whole cache root and not just at the bundle's own path, so a.txt left behind
    // under any other name in there would be found too.
    EXPECT_TRUE(trel_test::filesBelow(trel_test::bundlePaths().cacheRoot()).empty());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("C")));
    ASSERT_EQ(unzipErrors().size(), 1u);
    EXPECT_EQ(unzipErrors()[0].text, "unzip: error uncompressing file video.mp4 (-105)");
}

// Here there is no entry to blame, so the message names the archive by its path instead of a file
// inside it.
TEST_F(UnpackTest, UnreadableArchiveReportsAndIsDeleted) {
    trel_test::writeFile(dir / "junk.zip", "this is not a zip archive");
    add("J");
    catalogue().unzipBundle("J", (dir / "junk.zip").c_str());
    EXPECT_FALSE(catalogue().catalogue().record("J").unpacked);
    EXPECT_FALSE(fs::exists(dir / "junk.zip"));
    ASSERT_EQ(unzipErrors().size(), 1u);
    EXPECT_EQ(unzipErrors()[0].text, "Error reading zipfile from " + (dir / "junk.zip").string());
}

// Every unpack failure: the bundle stays not unpacked, the archive is deleted, the request
// is cleared (so it can be asked for again) and the index file records it.
TEST_F(UnpackTest, ArchiveThatCannotBeReadOrWrittenFailsWithItsMessageAndLeavesNothing) {
    struct Case {
        const char* name;
        // A function and not a ready path, so that an archive is built only when its case runs,
        // after the catalogue entry and the events have been reset.
        std::function<fs::path()> prepare;  // answers the archive
        std::string message;
    };
    const Case cases[] = {
        {"unknown compression method",
         [&] {
             const fs::path zip = archiveOf({{"video.mp4", "v"}}, "m.zip");
             std::string bytes = trel_test::readFile(zip);
             // The archive has a single entry, so its local header begins at byte 0 and the method
             // field lies 8 bytes in; in a central directory record it lies 10 bytes in. Both are
             // changed alike so that the two headers still agree and the method is the only thing
             // wrong.
             bytes[8] = 12;  // local header: method
             bytes[bytes.find("PK\x01\x02") + 10] = 12;  // central directory: method
             trel_test::writeFile(zip, bytes);
             return zip;
         },
         "unzip: error reading file video.mp4 (-103)"},
        {"output file in the way",  // "a" is written as a file, so "a/b" cannot be made
         [&] {
             return archiveOf({{"a", "file"}, {"a/b", "v"}}, "o.zip");
         },
         "Error opening file " + trel_test::bundlePaths().stagingPath("F") + "/a/b"},
        {"damaged central directory",  // the second record's signature is broken
         [&] {
             const fs::path zip =
                 archiveOf({{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}}, "cd.zip");
             std::string bytes = trel_test::readFile(zip);
             const size_t first = bytes.find("PK\x01\x02");
             // Searching from first + 4 steps over the first signature and finds the record of
             // b.txt; its fourth signature byte changes from 2 to 9. The entries themselves are
             // untouched, yet the archive is refused as a whole, with the message for an
             // unreadable file.
             bytes[bytes.find("PK\x01\x02", first + 4) + 3] = 9;
             trel_test::writeFile(zip, bytes);
             return zip;
         },
         "Error reading zipfile from " + (dir / "cd.zip").string()},
        {"deflated entry cut short",  // both sizes claim half the compressed bytes
         [&] {
             std::string text;
             for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
             const fs::path zip = archiveOf({{"story.txt", text}}, "cut.zip");
             std::string bytes = trel_test::readFile(zip);
             // Halves a 4-byte size field in place. memcpy is used because the field can lie at
             // any offset, aligned or not. ZIP stores it little-endian, so the arithmetic relies
             // on a machine with the same byte order.
             const auto halve = [&](size_t at) {
                 uint32_t v = 0;
                 std::memcpy(&v, &bytes[at], 4);
                 v /= 2;
                 std::memcpy(&bytes[at], &v, 4);
             };
             // The local header keeps the compressed size at byte 18, the central directory record
             // at byte 20. The uncompressed size and the checksum stay as they were, so the
             // decompressor runs out of input while text is still due.
             halve(18);                             // local header: compressed size
             halve(bytes.find("PK\x01\x02") + 20);  // central directory: compressed size
             trel_test::writeFile(zip, bytes);
             return zip;
         },
         "unzip: error uncompressing file story.txt (-3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform->clearEvents();
        // Removed before each case so that the index loaded further down is one that this case
        // saved, not one left by the case before.
        fs::remove(trel_test::bundlePaths().bundleInfoFile());
        add("F");
        const fs::path zip = c.prepare();
        catalogue().unzipBundle("F", zip.c_str());
        ASSERT_EQ(unzipErrors().size(), 1u);
        EXPECT_EQ(unzipErrors()[0].text, c.message);
        EXPECT_FALSE(catalogue().catalogue().record("F").unpacked);
        EXPECT_FALSE(catalogue().catalogue().record("F").downloadRequested);
        EXPECT_FALSE(fs::exists(zip));
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("F")));
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("F")));
        const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
        MediaBundles& reloaded = *reloadedOwned;
        ASSERT_TRUE(reloaded.loadBundleInfo());
        EXPECT_FALSE(reloaded.catalogue().at("F").unpacked);
        // The check that this path does not exist is only an EXPECT, so the loop goes on after it
        // fails; removing the path here keeps one failed case from upsetting the next.
        fs::remove_all(trel_test::bundlePaths().bundlePath("F"));
    }
}

// Names that climb out, start at the root, use a backslash, resolve to the directory itself or are
// 300 characters long are refused outright rather than rewritten into something usable. One such
// name fails the whole bundle: fine.txt comes first in the archive and is acceptable, but it must
// not remain either.
TEST_F(UnpackTest, EntryNamesLeavingTheBundleDirectoryAreRefused) {
    const std::vector<std::string> hostile = {"../escaped.txt", "/tmp/absolute.txt", "a/../../escaped.txt",
                                              "dir\\escaped.txt", "..", "ok/..", std::string(300, 'n')};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        platform->clearEvents();
        const fs::path zip = archiveOf({{"fine.txt", "fine"}, {name, "evil"}}, "slip.zip");
        add("S");
        catalogue().unzipBundle("S", zip.c_str());
        EXPECT_FALSE(catalogue().catalogue().record("S").unpacked);
        ASSERT_EQ(unzipErrors().size(), 1u);
        EXPECT_EQ(unzipErrors()[0].text.rfind("unzip: unsafe entry name ", 0), 0u) << unzipErrors()[0].text;
        EXPECT_TRUE(trel_test::filesBelow(trel_test::bundlePaths().cacheRoot()).empty());
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("S")));
        // These are the places the names would reach if they were joined to a directory and
        // followed as they stand, so they are checked directly besides the cache root.
        EXPECT_FALSE(fs::exists(writable / "escaped.txt"));
        EXPECT_FALSE(fs::exists(writable / "bundles/escaped.txt"));
        EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    }
}

// The archive holds the one file entry and nothing for "a/" or "a/b/", so the unpacker has to work
// out both directories from the file's name and make "a" before "a/b".
TEST_F(UnpackTest, NestedEntryCreatesItsDirectoriesOuterFirst) {
    const fs::path zip = archiveOf({{"a/b/c.txt", "deep"}}, "n.zip");
    add("N");
    catalogue().unzipBundle("N", zip.c_str());
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("N") + "/a/b/c.txt"), "deep");
}

// Folders come into being only for the files in them: the entry "empty/" is passed over, while the
// bundle's own directory is still made. zip gets no password here, so this archive is also one
// without encryption.
TEST_F(UnpackTest, ArchiveWithOnlyADirectoryEntryWritesNothingAndSucceeds) {
    fs::create_directories(dir / "d/empty");
    std::string out;
    ASSERT_EQ(trel_test::run("cd " + trel_test::quoted(dir / "d") + " && zip -q -r ../dirs.zip empty", &out), 0) << out;
    add("E");
    catalogue().unzipBundle("E", (dir / "dirs.zip").c_str());
    EXPECT_TRUE(catalogue().catalogue().record("E").unpacked);
    EXPECT_TRUE(fs::is_directory(trel_test::bundlePaths().bundlePath("E")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("E") + "/empty"));
}

// add is left out on purpose, so the id is unknown to the catalogue, as it would be if the bundle
// had been dropped during its download.
TEST_F(UnpackTest, ArchiveOfADroppedBundleIsDeletedAndNothingUnpacked) {
    const fs::path zip = archiveOf({{"video.mp4", "v"}}, "d.zip");
    catalogue().unzipBundle("DROPPED", zip.c_str());
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("DROPPED")));
    // Asks whether the catalogue is empty instead of looking up the id, since record() is also the
    // call through which add creates entries. Unpacking must not bring the dropped bundle back.
    EXPECT_TRUE(catalogue().catalogue().empty());
}

// With a limit of 100, the old 90 and the new 50 make 140, so the trim after the unpacking has to
// evict. Removing OLD, whose lastUsed of 1 makes it by far the older, leaves 50 and is enough.
TEST_F(UnpackTest, DownloadedArchiveIsUnpackedTrimmedAndTheListenerTold) {
    catalogue().catalogue().setCacheLimit(100);
    BundleInfo old;
    old.id = "OLD";
    old.file = "old.zip";
    old.unpacked = true;
    old.uncompressedSize = 90;
    old.lastUsed = 1;
    catalogue().catalogue().record("OLD") = old;
    add("NEW").uncompressedSize = 50;
    catalogue().catalogue().record("NEW").type = "video";
    trel_test::RecordingListener listener;
    catalogue().setListener(&listener);
    const fs::path zip = archiveOf({{"video.mp4", "v"}}, "new.zip");
    downloaded(catalogue(), "NEW", zip);
    EXPECT_TRUE(catalogue().catalogue().record("NEW").unpacked);
    EXPECT_FALSE(catalogue().catalogue().record("OLD").unpacked);  // evicted by the trim
    // Unpack, then the trim's pass and its eviction, each as a design and a track event.
    std::vector<std::string> events;
    // Takes every recorded event, not a selection, so an extra event or a changed order fails the
    // comparison. An event with an empty text shows as two spaces in a row, as in "Unpack:NEW
    // 50".
    for (const auto& e : platform->events())
        events.push_back(e.kind + " " + e.name + " " + e.text + " " + std::to_string(static_cast<int>(e.value)));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "design MediaBundles:Unpack:NEW  50", "track MediaBundles unpack|NEW 50",
                          "design MediaBundles:ReduceCache  140", "track MediaBundles reduceCache| 140",
                          "design MediaBundles:Remove:OLD  90", "track MediaBundles remove|OLD 90"}));
    ASSERT_EQ(listener.notices.size(), 1u);
    EXPECT_EQ(listener.notices[0].kind, "unpacked");
    EXPECT_EQ(listener.notices[0].type, "video");
}

// old-only.txt is not in the new archive, so it tells replacing from merging: unpacking over the
// old directory would update video.mp4 and leave this file behind.
TEST_F(UnpackTest, NewVersionReplacesTheOldDirectoryWhole) {
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("R") + "/old-only.txt",
                         "from the last version");
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("R") + "/video.mp4", "old frames");
    add("R");
    catalogue().unzipBundle("R", archiveOf({{"video.mp4", "new frames"}}, "r.zip").c_str());
    EXPECT_TRUE(catalogue().catalogue().record("R").unpacked);
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("R")),
              (std::vector<std::string>{"video.mp4"}));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("R") + "/video.mp4"),
              "new frames");
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingPath("R")));
}

TEST_F(UnpackTest, DownloadedNewVersionReplacesTheOldFolderWholeAndTheOldOneGoesOffTheMainThread) {
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("R") + "/old-only.txt",
                         "from the last version");
    trel_test::writeFile(trel_test::bundlePaths().bundlePath("R") + "/video.mp4", "old frames");
    // Marked as unpacked and requested at once, the state of an installed bundle for which a newer
    // version is being fetched.
    add("R").unpacked = true;
    downloaded(catalogue(), "R", archiveOf({{"video.mp4", "new frames"}}, "r.zip"));
    EXPECT_TRUE(catalogue().catalogue().record("R").unpacked);
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("R")),
              (std::vector<std::string>{"video.mp4"}));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("R") + "/video.mp4"),
              "new frames");
    EXPECT_TRUE(unzipErrors().empty());
    // The old folder was moved aside and is removed by the unpack thread.
    EXPECT_TRUE(trel_test::goneSoon(trel_test::bundlePaths().retiredRoot()));
    EXPECT_TRUE(trel_test::goneSoon(trel_test::bundlePaths().stagingRoot()));
}

// The bundle alone, at 50, is over the limit of 10, and it is the only one there. A trim that
// evicted until the total fitted would delete what was just downloaded, so the cache is allowed to
// stay over its limit.
TEST_F(UnpackTest, TrimAfterADownloadNeverEvictsTheBundleJustUnpacked) {
    catalogue().catalogue().setCacheLimit(10);  // smaller than the bundle
    add("BIG").uncompressedSize = 50;
    downloaded(catalogue(), "BIG", archiveOf({{"video.mp4", "v"}}, "big.zip"));
    EXPECT_TRUE(catalogue().catalogue().record("BIG").unpacked);
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundlePath("BIG") + "/video.mp4"));
    EXPECT_TRUE(platform->eventsOf("design", "MediaBundles:Remove:BIG").empty());
}

// The sizes are those of the earlier trim test, 90 + 50 against 100, so OLD has to go; the added
// PENDING must not put the trim off. The last check makes sure that its download, already under
// way, is not begun a second time.
TEST_F(UnpackTest, TrimAfterADownloadRunsWhileAnAutomaticDownloadIsPending) {
    catalogue().catalogue().setCacheLimit(100);
    BundleInfo old;
    old.id = "OLD";
    old.file = "old.zip";
    old.unpacked = true;
    old.uncompressedSize = 90;
    old.lastUsed = 1;
    catalogue().catalogue().record("OLD") = old;
    BundleInfo pending;
    pending.id = "PENDING";
    pending.file = "pending.zip";
    pending.autoload = true;
    pending.downloadRequested = true;  // its automatic download is under way
    pending.autoRequested = true;
    catalogue().catalogue().record("PENDING") = pending;
    add("NEW").uncompressedSize = 50;
    downloaded(catalogue(), "NEW", archiveOf({{"video.mp4", "v"}}, "new.zip"));
    EXPECT_FALSE(catalogue().catalogue().record("OLD").unpacked);
    EXPECT_TRUE(catalogue().catalogue().record("NEW").unpacked);
    EXPECT_TRUE(platform->eventsOf("design", "MediaBundles:Download:PENDING").empty());
}

// --- A download is unpacked off the main thread ------------------------------------------------

/// Many small entries in folders, the kind of archive that froze the screen while the main
/// thread unpacked it.
std::vector<std::pair<std::string, std::string>> manyPages(int count) {
    std::vector<std::pair<std::string, std::string>> entries;
    // Spreads the pages over 50 folders by number, so that 5000 pages give 100 files in each. Page
    // 1457 goes to folder 1457 % 50 = 7, which is the path pages/7/1457.txt read back later.
    for (int i = 0; i < count; ++i)
        entries.emplace_back("pages/" + std::to_string(i % 50) + "/" + std::to_string(i) + ".txt",
                             "page " + std::to_string(i));
    return entries;
}

TEST_F(UnpackTest, FramesGoOnWhileADownloadedArchiveUnpacks) {
    const fs::path zip = archiveOf(manyPages(5000), "many.zip");
    add("MANY").type = "video";
    trel_test::RecordingListener listener;
    catalogue().setListener(&listener);
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    {
        // Stops the unpack thread at its staging directory, so the checks on the frames do not
        // depend on how fast the machine unpacks. Without the hold the work might be over before
        // the first frame is drawn.
        trel_test::HeldDirectory held(*platform, trel_test::bundlePaths().stagingPath("MANY"));
        trel_test::response(catalogue()).unpackBundle("MANY", zip.c_str());
        // Handed over: the call is back at once, with nothing in place yet.
        EXPECT_TRUE(catalogue().unpacking("MANY"));
        EXPECT_FALSE(catalogue().catalogue().record("MANY").unpacked);
        ASSERT_TRUE(held.waitUntilHeld());
        // Half a second of frames while the unpack thread has the archive.
        const uint64_t frames = scenes.getTotalFrames();
        const double time = scenes.getTotalTime();
        // 30 frames of 1/60 second make the 0.5 seconds checked below. If drawing waited for the
        // held unpack thread, this loop would never finish.
        for (int i = 0; i < 30; ++i) scenes.drawFrame(1.f / 60);
        EXPECT_EQ(scenes.getTotalFrames(), frames + 30);
        EXPECT_NEAR(scenes.getTotalTime() - time, 0.5, 1e-3);
        EXPECT_TRUE(catalogue().unpacking("MANY"));
        EXPECT_TRUE(listener.notices.empty());
        held.release();
        // Frames go on until the end arrives, on the main thread, in one of them.
        const uint64_t released = scenes.getTotalFrames();
        ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("MANY"); }, 30000, 120));
        // Only recorded with the test result, not compared with anything: how many frames go by
        // until the end depends on the speed of the machine.
        RecordProperty("framesWhileUnpacking", std::to_string(scenes.getTotalFrames() - released));
    }
    EXPECT_FALSE(catalogue().unpacking("MANY"));
    EXPECT_TRUE(catalogue().catalogue().record("MANY").unpacked);
    EXPECT_FALSE(catalogue().catalogue().record("MANY").downloadRequested);
    EXPECT_TRUE(unzipErrors().empty());
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("MANY")).size(), 5000u);
    EXPECT_EQ(
        trel_test::readFile(trel_test::bundlePaths().bundlePath("MANY") + "/pages/7/1457.txt"),
        "page 1457");
    EXPECT_TRUE(trel_test::goneSoon(trel_test::bundlePaths().stagingRoot()));
    EXPECT_FALSE(fs::exists(zip));
    ASSERT_EQ(listener.notices.size(), 1u);
    EXPECT_EQ(listener.notices[0].type, "video");
}

/// Where the service is ended: before the unpack thread reads the first entry (held), or
/// among the entries (once some are written).
struct EndCase {
    const char* name;
    bool held;
};

// The same test body runs once for each EndCase, with all the set-up of UnpackTest.
class EndWhileUnpacking : public UnpackTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndWhileUnpacking, StopsTheUnpackThreadAndTheNextStartRemovesWhatItLeft) {
    const fs::path zip = archiveOf(manyPages(5000), "many.zip");
    const std::string archive = trel_test::bundlePaths().temporaryArchivePath("MANY");
    fs::copy_file(zip, archive);  // where a download leaves it
    // A service of the test's own, because the test has to destroy it in the middle of its work.
    std::unique_ptr<MediaBundles> service = trel_test::newBundles();
    trel_test::RecordingListener listener;
    service->setListener(&listener);
    BundleInfo many;
    many.id = "MANY";
    many.file = "many.zip";
    many.downloadRequested = true;
    service->catalogue().record("MANY") = many;
    // Saved while the bundle is still requested and not unpacked. The next service reads this, so
    // it knows the bundle and can show that the interrupted unpacking did not count as done.
    service->saveBundleInfo();  // known to the next start
    // A plain pointer for the condition below. unique_ptr::reset clears the pointer before it runs
    // the destructor, so asking through service while it is being destroyed would go through a
    // null pointer.
    const MediaBundles* ending = service.get();
    {
        // The condition tells when the hold may end. In the held case that is once the service has
        // been asked to stop: reset() joins the unpack thread, so a hold that waited for a
        // release() after it would block for ever. In the other case it is true from the start,
        // and the thread goes on to write entries.
        trel_test::HeldDirectory held(*platform, trel_test::bundlePaths().stagingPath("MANY"),
                                      [&] { return !GetParam().held || ending->stopRequested(); });
        trel_test::response(*service).unpackBundle("MANY", archive.c_str());
        ASSERT_TRUE(held.waitUntilHeld());
        if (!GetParam().held) {
            // Bounds the wait for the first file. Reaching the deadline is not a failure in
            // itself: the loop just ends, and the service is then stopped wherever it has got to.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (trel_test::filesBelow(trel_test::bundlePaths().stagingPath("MANY")).empty() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        service.reset();  // the app ends: stops the unpack thread and joins it
    }
    // The condition is never true, so this draws its full allowance of frames and the result is
    // ignored. It gives a late callback from the destroyed service the chance to run and be
    // noticed.
    trel_test::stepUntil([] { return false; }, 10);  // nothing arrives from the ended service
    EXPECT_TRUE(listener.notices.empty());
    // Being stopped is not an unpack failure: it is reported neither to the listener nor as an
    // error event.
    EXPECT_TRUE(unzipErrors().empty());
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("MANY")));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().completionPath("MANY")));

    const std::unique_ptr<MediaBundles> next = trel_test::newBundles();
    next->start();
    ASSERT_TRUE(trel_test::stepUntil([&] { return next->finishedStart(); }));
    // The next start throws the unfinished work away instead of resuming it: staging directory and
    // archive are both gone, and the bundle counts as not unpacked.
    EXPECT_FALSE(next->catalogue().at("MANY").unpacked);
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().stagingRoot()));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().bundlePath("MANY")));
}

// The last argument names each run after its case, as in
// Ends/EndWhileUnpacking.StopsTheUnpackThreadAndTheNextStartRemovesWhatItLeft/BeforeTheFirstEntry.
// GoogleTest allows only letters, digits and underscores in these names, and they must differ from
// each other.
INSTANTIATE_TEST_SUITE_P(Ends, EndWhileUnpacking,
                         ::testing::Values(EndCase{"BeforeTheFirstEntry", true},
                                           EndCase{"AmongTheEntries", false}),
                         [](const ::testing::TestParamInfo<EndCase>& test) {
                             return std::string(test.param.name);
                         });

// A full disk, played by a file-size limit in a child process: every write past the limit
// fails (SIGXFSZ ignored, so the write answers EFBIG instead of ending the process).
class FullDiskTest : public UnpackTest {
protected:
    /// Runs `body` in a child with files limited to `limit` bytes; answers what it printed
    /// ("" when all went well).
    std::string inChildWithFileLimit(rlim_t limit, const std::function<std::string()>& body) {
        // The child works on a copy of the memory, so its events, its catalogue and any failed
        // expectation are invisible to the parent. Files are shared, which is why the findings
        // come back as text in one.
        const fs::path report = dir / "child-report.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // Lowering only the soft limit matters because an ordinary process cannot raise its
            // hard limit again. The old limit is put back before the report is written, so the
            // report cannot be cut short by it.
            const rlimit limited{limit, saved.rlim_max};  // the soft limit only: it can go back
            std::string out =
                ::setrlimit(RLIMIT_FSIZE, &limited) == 0 ? body() : "setrlimit failed";
            ::setrlimit(RLIMIT_FSIZE, &saved);
            // Written even when there is nothing to tell, so that the parent finds a file to read.
            // _exit then ends the child without running the exit handlers and static destructors
            // it inherited from the test program.
            trel_test::writeFile(report, out);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Tells a child that crashed from one that found no problem: either might leave the report
        // empty, but only the second exits normally with 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return trel_test::readFile(report);
    }
    // At 300000 bytes it is three times the limit of 100000 used below, so writing it is sure to
    // fail part of the way through.
    std::string bigVideo() {
        std::string video(300000, '\0');
        for (size_t i = 0; i < video.size(); ++i)
            video[i] = static_cast<char>((i * 2654435761u) >> 13);
        return video;
    }
};

TEST_F(FullDiskTest, DownloadedUnpackFailsWithTheEventAndCanBeRequestedAgain) {
    // Source and archive are written here in the parent, before the limit exists; in the child,
    // only the unpacking can run into it.
    trel_test::writeFile(dir / "big/video.mp4", bigVideo());
    trel_test::pack(dir / "big", dir / "BIG.zip");
    add("BIG").uncompressedSize = 300000;
    const std::string problems = inChildWithFileLimit(100000, [&] {
        // The unpacking and its end that a download's goes through, on this thread: a forked
        // child may start no thread (ThreadSanitizer refuses it).
        catalogue().unzipBundle("BIG", (dir / "BIG.zip").string());
        // Collects every deviation as a line of text instead of using EXPECT, since a failure
        // recorded in the child would be lost with it. An empty result means that all went as it
        // should.
        std::string out;
        const auto errors = unzipErrors();
        if (errors.size() != 1 ||
            errors[0].text !=
                "Error writing file " + trel_test::bundlePaths().stagingPath("BIG") + "/video.mp4")
            out += "events: " + (errors.empty() ? std::string("none") : errors[0].text) + "\n";
        if (catalogue().catalogue().record("BIG").unpacked) out += "marked unpacked\n";
        if (catalogue().catalogue().record("BIG").downloadRequested) out += "still requested\n";
        if (fs::exists(trel_test::bundlePaths().bundlePath("BIG")) ||
            fs::exists(trel_test::bundlePaths().stagingPath("BIG")))
            out += "a half tree is left\n";
        return out;
    });
    EXPECT_EQ(problems, "");
    // The parent's own catalogue still holds the state from before the fork, so the saved index is
    // the only place to see how the child left the bundle.
    const std::unique_ptr<MediaBundles> reloadedOwned = trel_test::newBundles();
    MediaBundles& reloaded = *reloadedOwned;  // what the child saved
    ASSERT_TRUE(reloaded.loadBundleInfo());
    EXPECT_FALSE(reloaded.catalogue().at("BIG").unpacked);
}

// A local bundle is first copied from the assets to the temporary archive path. The archive holds
// 300000 bytes of stored video, so here the copy itself hits the limit, before any unpacking.
TEST_F(FullDiskTest, LocalCopyThatCannotBeWrittenLeavesTheBundleNotUnpacked) {
    trel_test::writeFile(dir / "loc/video.mp4", bigVideo());
    trel_test::pack(dir / "loc", assets / "bundles/loc.zip");
    add("LOC").local = true;
    const std::string problems = inChildWithFileLimit(100000, [&] {
        catalogue().unpackLocalBundle("LOC", "loc.zip", nullptr);
        std::string out;
        const auto errors = platform->eventsOf("quality", "MediaBundles:localUnpack");
        if (errors.size() != 1 ||
            errors[0].text != "error writing to temp file for local unpack in " +
                                  trel_test::bundlePaths().temporaryArchivePath("LOC"))
            out += "events: " + (errors.empty() ? std::string("none") : errors[0].text) + "\n";
        // The cut copy must not be passed on to the unpacker. If it were, it would fail there too
        // and add an unzip error to the one already reported for the copy.
        if (!unzipErrors().empty())
            out += "a cut copy was unpacked: " + unzipErrors()[0].text + "\n";
        if (catalogue().catalogue().record("LOC").unpacked) out += "marked unpacked\n";
        if (fs::exists(trel_test::bundlePaths().temporaryArchivePath("LOC")))
            out += "the copy is left\n";
        return out;
    });
    EXPECT_EQ(problems, "");
}

}  // namespace
