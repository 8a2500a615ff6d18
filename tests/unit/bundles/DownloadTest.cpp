#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

#include "Classes/bundles/DownloadRecord.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpHeaders.h"
#include "tests/support/BundleService.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/BundleTestSupport.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

class DownloadTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        useSite(server.url("/site"));
    }
    void TearDown() override {
        own.reset();
        SystemTest::TearDown();
    }
    /// A service of its own that talks to `site`, with the listener.
    void useSite(const std::string& site) {
        own = trel_test::newBundles(site);
        own->setListener(&listener);
    }
    MediaBundles& catalogue() { return *own; }
    /// An archive made by the tool: a stored video and a deflated text; its bytes and size.
    std::string packedBundle(std::string* uncompressed) {
        std::string video(200000, '\0');
        for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 2654435761u) >> 11);
        trel_test::writeFile(dir / "src/video.mp4", video);
        trel_test::writeFile(dir / "src/info.txt", std::string(3000, 'i'));
        trel_test::pack(dir / "src", dir / "A.zip", trel_test::kPassword, uncompressed);
        return trel_test::readFile(dir / "A.zip");
    }
    BundleInfo& add(const std::string& id, int32_t size, const std::string& serial = "7") {
        BundleInfo b;
        b.id = id;
        b.file = id + ".zip";
        b.type = "video";
        b.serial = serial;
        b.uncompressedSize = size;
        return catalogue().catalogue().record(id) = b;
    }
    std::vector<float> progress(const std::string& id) const {
        std::vector<float> values;
        for (const auto& n : listener.notices)
            if (n.kind == "progress" && n.id == id) values.push_back(n.progress);
        return values;
    }
    /// The whole download story: progress up to a final 1.0, then unpacking and its notice.
    void expectDownloadedAndUnpacked(const std::string& id, const std::string& sourceDir) {
        ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked(id); }));
        const std::vector<float> values = progress(id);
        ASSERT_GE(values.size(), 2u);
        EXPECT_EQ(values.back(), 1.0f);
        EXPECT_GT(values.front(), 0.f);
        EXPECT_EQ(listener.notices.back().kind, "unpacked");
        EXPECT_EQ(listener.notices.back().type, "video");
        EXPECT_TRUE(catalogue().haveBundle(id));
        EXPECT_FALSE(catalogue().catalogue().record(id).downloadRequested);
        EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath(id)));
        EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath(id) + "/video.mp4"),
                  trel_test::readFile(fs::path(sourceDir) / "video.mp4"));
        EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Unpack:" + id).size(), 1u);
    }

    /// Bundle A's first download, cut in half by a server that answers ranges; the whole
    /// archive is served from then on. Answers the archive's bytes.
    std::string cutFirstDownload() {
        std::string size;
        const std::string body = packedBundle(&size);
        // A retry can continue later because this answer has both an ETag to name the version and
        // support for ranges; the cut reply is a copy and keeps them.
        const trel_test::Reply whole{.body = body, .etag = "\"v1\"", .ranges = true};
        trel_test::Reply cut = whole;
        cut.cutAfterBytes = body.size() / 2;
        server.serveInTurn("/site/A.zip", {cut, whole});
        add("A", std::stoi(size));
        catalogue().downloadBundle("A");
        // Waits for the reported failure, so callers find half of the archive in the temporary
        // file and the first request finished. EXPECT is used because ASSERT cannot leave a
        // function that returns a value.
        EXPECT_TRUE(trel_test::stepUntil([&] {
            return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty();
        }));
        return body;
    }

    trel_test::TestHttpServer server;
    trel_test::RecordingListener listener;
    std::unique_ptr<MediaBundles> own;
};

TEST_F(DownloadTest, ArchiveArrivesWithProgressAndIsUnpacked) {
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .chunkDelaySeconds = 0.002, .chunkSize = 16384});
    add("A", std::stoi(size));
    catalogue().downloadBundle("A");
    expectDownloadedAndUnpacked("A", (dir / "src").string());
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/site/A.zip?s=7"}));
    const std::vector<float> values = progress("A");
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end() - 1));
    // Each notice counts every byte received so far against the unpacked size; the last one
    // before the final 1.0 has seen the whole body.
    EXPECT_FLOAT_EQ(values[values.size() - 2],
                    static_cast<float>(body.size()) / static_cast<float>(std::stoi(size)));
    // "MaxDownloadTimeMs" (30000) reaches the client in its unit, seconds.
    EXPECT_EQ(engine::HttpClient::getInstance().getTimeout(), 30);
}

TEST_F(DownloadTest, ProgressCountsEveryByteInOrderOnTheMainThreadBeforeTheFinalOne) {
    // Many small chunks, so the network thread hands progress over in batches.
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .chunkDelaySeconds = 0.0005, .chunkSize = 2048});
    add("A", std::stoi(size));
    const std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    // The network thread receives the data, but listeners may be called on the main thread only.
    // The flag collects any breach, because it is checked after the download has ended.
    listener.onNotice = [&] { offMainThread |= std::this_thread::get_id() != mainThread; };
    catalogue().downloadBundle("A");
    expectDownloadedAndUnpacked("A", (dir / "src").string());
    EXPECT_FALSE(offMainThread);

    const std::vector<float> values = progress("A");
    const float total = static_cast<float>(std::stoi(size));
    // One notice per chunk, each counting every byte so far: strictly increasing whole byte
    // counts up to the whole body, then the final 1.0, then the unpacked notice.
    float previousBytes = 0;
    // The last value is the final 1.0 and stands for completion, not for a byte count, so the loop
    // stops before it.
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        // Multiplying by the size undoes the division and gives back the number of bytes; the
        // tolerance below covers float rounding.
        const float bytes = values[i] * total;
        EXPECT_GT(bytes, previousBytes) << i;
        EXPECT_NEAR(bytes, std::round(bytes), 0.01f) << i;
        previousBytes = bytes;
    }
    EXPECT_FLOAT_EQ(previousBytes, static_cast<float>(body.size()));
    EXPECT_EQ(values.back(), 1.0f);
    const auto& notices = listener.notices;
    ASSERT_GE(notices.size(), 2u);
    // The final 1.0 comes directly before the unpacked notice, with no other notice between them.
    EXPECT_EQ(notices[notices.size() - 2].progress, 1.0f);
    EXPECT_EQ(notices.back().kind, "unpacked");
}

// addProgress hands over a batch only when enough time has passed since the last one and answers
// an empty list otherwise, keeping the value for later. Batches and remainder joined together must
// give 1 to 5000 with no gap, repeat or swap.
TEST(DownloadRecordTest, HandsEveryProgressValueOverOnceAndInOrder) {
    DownloadRecord record;
    std::vector<float> handedOver;
    size_t batches = 0;
    for (int i = 1; i <= 5000; ++i) {
        const std::vector<float> batch = record.addProgress(static_cast<float>(i));
        batches += batch.empty() ? 0 : 1;
        handedOver.insert(handedOver.end(), batch.begin(), batch.end());
        // Pausing for the hand-over interval makes the next value due, so value 1001 brings along
        // what piled up before it.
        if (i % 1000 == 0) std::this_thread::sleep_for(DownloadRecord::kHandOverInterval);
    }
    EXPECT_GE(batches, 2u);  // the first value at once, then after each pause
    EXPECT_EQ(handedOver.front(), 1.0f);
    // Values that came after the last batch would be lost if nobody fetched them at the end of a
    // download.
    const std::vector<float> rest = record.takePendingProgress();
    handedOver.insert(handedOver.end(), rest.begin(), rest.end());
    ASSERT_EQ(handedOver.size(), 5000u);
    for (size_t i = 0; i < handedOver.size(); ++i) ASSERT_EQ(handedOver[i], static_cast<float>(i + 1));
    EXPECT_TRUE(record.takePendingProgress().empty());
}

TEST_F(DownloadTest, OnlyTheWholeRestAskedForContinuesTheFile) {
    struct Case {
        long status;
        const char* contentRange;
        DownloadRecord::Body body;
    };
    using B = DownloadRecord::Body;
    const Case cases[] = {
        {206, "bytes 100-999/1000", B::Rest},
        {206, "bytes 101-999/1000", B::Refused},  // not from the byte asked for
        {206, "bytes 100-998/1000", B::Refused},  // not to the end
        {206, "bytes 100-999/*", B::Refused},     // end unknown
        {206, "bytes */1000", B::Refused},
        {206, "", B::Refused},
        {206, "bytes 100-999/1000x", B::Refused},
        {206, "items 100-999/1000", B::Refused},
        {206, "bytes 100-99/1000", B::Refused},
        {206, "bytes -100-999/1000", B::Refused},
        {206, "bytes 100-999/99999999999999999999999", B::Refused},
        {200, "", B::Whole},  // the whole archive: what was kept goes
        {404, "", B::Dropped},
        {503, "bytes 100-999/1000", B::Dropped},
    };
    const std::string path = (dir / "kept.tmp").string();
    // Signed, the bytes reach the file through the digest's thread: the same file either way.
    for (size_t run = 0; run < 2 * std::size(cases); ++run) {
        const Case& c = cases[run % std::size(cases)];
        const bool hashed = run >= std::size(cases);
        SCOPED_TRACE(std::to_string(c.status) + " " + c.contentRange + (hashed ? " hashed" : ""));
        trel_test::writeFile(path, std::string(100, 'k'));
        DownloadRecord record;
        if (hashed) record.expected.sha256 = std::string(64, '0');
        uint32_t counted = 0;
        record.onBytes = [&counted](uint32_t n) { counted += n; };
        ASSERT_TRUE(record.openFile(path, true));
        record.resumeFrom = 100;
        engine::HttpHeaders headers;
        if (*c.contentRange) headers.add("Content-Range", c.contentRange);
        EXPECT_EQ(record.startAnswer(c.status, headers), c.body != B::Refused);
        EXPECT_EQ(record.body, c.body);
        if (c.body == B::Rest || c.body == B::Whole) {
            EXPECT_EQ(record.received, c.body == B::Rest ? 100u : 0u);
            record.writeChunk("new", 3);
        } else {
            record.writeChunk("<html>", 6);  // an error page is never written
        }
        record.closeFile();
        const std::string kept(100, 'k');
        const std::string expected = c.body == B::Rest    ? kept + "new"
                                     : c.body == B::Whole ? "new"
                                                          : kept;
        EXPECT_EQ(trel_test::readFile(path), expected);
        EXPECT_EQ(counted, c.body == B::Rest || c.body == B::Whole ? 3u : 0u);
        EXPECT_FALSE(record.writeFailed);
    }
}

TEST(DownloadRecordTest, AStrongETagElseTheDateNamesTheVersion) {
    struct Case {
        const char* etag;
        const char* date;
        const char* validator;
    };
    // The validator goes into If-Range, which calls for a strong one, so a weak ETag gives way to
    // the date. With neither, the result is empty and a cut archive cannot be continued.
    const Case cases[] = {
        {"\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "\"v1\""},
        {"W/\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "Tue, 01 Dec 2026 10:00:00 GMT"},
        {"W/\"v1\"", "", ""},
        {"", "", ""},
        {"\"v1\"\x01", "", ""},  // not something to send back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etag);
        engine::HttpHeaders headers;
        // An empty string in the table means that the header is absent, not that it is present
        // without a value.
        if (*c.etag) headers.add("ETag", c.etag);
        if (*c.date) headers.add("Last-Modified", c.date);
        EXPECT_EQ(DownloadRecord::validatorOf(headers), c.validator);
    }
    // An ETag of 302 characters is over the accepted length and is given up as a whole rather than
    // shortened, since a shortened one would match nothing.
    engine::HttpHeaders longOne;
    longOne.add("ETag", "\"" + std::string(300, 'x') + "\"");
    EXPECT_EQ(DownloadRecord::validatorOf(longOne), "");
}

TEST_F(DownloadTest, EmptySerialGivesAnEmptyQuery) {
    server.serve("/site/E.zip", {.status = 404, .body = "no"});
    add("E", 10, "");
    catalogue().downloadBundle("E");
    // The 404 does not matter here; its error event tells that the request has been made and
    // answered.
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/site/E.zip?s="}));
}

TEST_F(DownloadTest, BodyLargerThanTheSizePassesOneAndEndsAtOne) {
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .chunkDelaySeconds = 0.002, .chunkSize = 16384});
    add("A", 1000);
    catalogue().downloadBundle("A");
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("A"); }));
    const std::vector<float> values = progress("A");
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 1.0f);
    EXPECT_EQ(values.back(), 1.0f);
    // Its files are far more than the 1000 bytes it claims: the unpacking refuses them.
    EXPECT_FALSE(catalogue().haveBundle("A"));
    const auto errors = platform->eventsOf("quality", "MediaBundles:unzipError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("more than its bundle's"), std::string::npos) << errors[0].text;
}

TEST_F(DownloadTest, SizeZeroGivesInfiniteProgressUntilTheFinalOne) {
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .chunkSize = 65536});
    add("A", 0);
    catalogue().downloadBundle("A");
    expectDownloadedAndUnpacked("A", (dir / "src").string());
    const std::vector<float> values = progress("A");
    // A positive byte count divided by a float zero is infinity. Listeners have to cope with that
    // until the final 1.0 arrives.
    for (size_t i = 0; i + 1 < values.size(); ++i) EXPECT_TRUE(std::isinf(values[i])) << i;
}

TEST_F(DownloadTest, NotFoundDiscardsItsErrorPageAndKeepsTheRequest) {
    server.serve("/site/B.zip", {.status = 404, .body = "<html>missing page</html>"});
    add("B", 100);
    catalogue().downloadBundle("B");
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    const auto errors = platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError");
    EXPECT_EQ(errors[0].text.rfind("(B) [404] ", 0), 0u) << errors[0].text;
    // The error page is no archive: it is never written, and no temporary file stays.
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("B")));
    EXPECT_TRUE(catalogue().catalogue().record("B").downloadRequested);
    EXPECT_FALSE(catalogue().catalogue().record("B").unpacked);
    EXPECT_FALSE(listener.sawUnpacked("B"));
    EXPECT_TRUE(listener.notices.empty());  // no progress for an error page
    catalogue().downloadBundle("B");  // requested for the rest of the run
    trel_test::stepUntil([] { return false; }, 10);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DownloadTest, AnEarlierRequestsFailureLeavesTheNewerDownloadsFileAlone) {
    // Two requests for A on their way at once (a service that went, or a tap while an
    // automatic download waits): the first one fails after the second one began its file.
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .chunkDelaySeconds = 0.002, .chunkSize = 16384});
    const std::unique_ptr<MediaBundles> earlier = trel_test::newBundles(server.url("/gone"));
    add("A", std::stoi(size));
    earlier->catalogue().record("A") = catalogue().catalogue().record("A");
    earlier->downloadBundle("A");  // answered 404, before the second request is served
    catalogue().downloadBundle("A");
    expectDownloadedAndUnpacked("A", (dir / "src").string());
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/gone/A.zip?s=7", "/site/A.zip?s=7"}));
    EXPECT_EQ(platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").size(), 1u);
    EXPECT_TRUE(platform->eventsOf("quality", "MediaBundles:unzipError").empty());
}

TEST_F(DownloadTest, ADownloadAskedForWhileItsArchiveUnpacksWaitsAndBothComeOutWhole) {
    // Version 7 arrived and is being unpacked; meanwhile a manifest replaces the record with
    // version 8 and the bundle is asked for again: its download would write the archive the
    // unpack thread reads, so it waits until that unpacking has ended.
    std::string size;
    const std::string first = packedBundle(&size);
    trel_test::writeFile(dir / "src2/video.mp4", std::string(150000, 'v'));
    trel_test::pack(dir / "src2", dir / "A2.zip");
    const std::string second = trel_test::readFile(dir / "A2.zip");
    server.serve("/site/A.zip", {.body = second});
    add("A", std::stoi(size));
    const std::string archive = trel_test::bundlePaths().temporaryArchivePath("A");
    trel_test::writeFile(archive, first);  // as the first download left it
    {
        trel_test::HeldDirectory held(*platform, trel_test::bundlePaths().stagingPath("A"));
        trel_test::response(catalogue()).unpackBundle("A", archive.c_str());
        ASSERT_TRUE(held.waitUntilHeld());
        add("A", 150000, "8");
        catalogue().downloadBundle("A");
        trel_test::stepUntil([] { return false; }, 20);
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(trel_test::readFile(archive), first);
        held.release();
        ASSERT_TRUE(trel_test::stepUntil([&] {
            return !catalogue().unpacking("A") && catalogue().catalogue().record("A").unpacked;
        }));
    }
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/site/A.zip?s=8"}));
    EXPECT_TRUE(platform->eventsOf("quality", "MediaBundles:unzipError").empty());
    // Version 7 came out whole and was then not put in place (its record wants 8); 8 is.
    EXPECT_EQ(trel_test::filesBelow(trel_test::bundlePaths().bundlePath("A")),
              (std::vector<std::string>{"video.mp4"}));
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("A") + "/video.mp4"),
              std::string(150000, 'v'));
    EXPECT_FALSE(catalogue().catalogue().record("A").downloadRequested);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(trel_test::goneSoon(trel_test::bundlePaths().stagingRoot()));
    EXPECT_EQ(platform->eventsOf("design", "MediaBundles:Unpack:A").size(), 2u);
}

// --- A child's retry continues a cut archive -----------------------------------------------

/// What one attempt is answered, and what it must have asked and left.
struct Attempt {
    // How the server treats one attempt. Cut and CutSmall break off after a third and a fifth of
    // the archive's length, Other sends a different archive, and BareRest is a 206 without
    // Content-Range, which leaves open which bytes it holds.
    enum class Serve {
        Whole,
        Cut,
        CutSmall,
        Other,
        NotFound,
        ServerError,
        NotSatisfiable,
        BareRest,
        Stall  // the headers come, the body not within the time limit
    };
    Serve serve;
    // The default is a strong ETag, with which a cut archive can be continued; cases that must
    // start again replace it by an empty or a weak one.
    std::string etag = "\"v1\"";
    std::string lastModified;
    bool ranges = true;        // the server answers ranges
    bool asksRest = false;     // the attempt sent "Range: bytes=N-" for what the file held
    // Where this is false, the failure must also delete the temporary file.
    bool keeps = false;        // a failed attempt leaves archive bytes to continue
    const char* message = "";  // start of the failure's message after "(A) [status] "
};

// A row of attempts for one bundle: the first is a plain download, each later one a retry. All but
// the last must fail.
struct ResumeCase {
    const char* name;
    std::vector<Attempt> attempts;  // the last one brings the bundle
    bool other = false;             // what arrives is the other archive (a new version)
};

// Without this function gtest would print the case as raw bytes in its messages.
void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.name;
}

using S = Attempt::Serve;
// Has to stand before the table below, which copies it: objects in one file are initialised in the
// order of their definitions.
const std::string kDate = "Tue, 01 Dec 2026 10:00:00 GMT";

// The flags of neighbouring attempts belong together: a failure that keeps bytes is followed by an
// attempt that asks for the rest, and one that keeps none by an attempt from the start. Fields
// left out have the defaults of Attempt.
const ResumeCase kResumeCases[] = {
    {"CutThenTheRestIsAppended",
     {{.serve = S::Cut, .keeps = true}, {.serve = S::Whole, .asksRest = true}}},
    {"LastModifiedValidatesWhenThereIsNoETag",
     {{.serve = S::Cut, .etag = "", .lastModified = kDate, .keeps = true},
      {.serve = S::Whole, .etag = "", .lastModified = kDate, .asksRest = true}}},
    {"ServerIgnoringRangesSendsItWhole",
     {{.serve = S::Cut, .keeps = true}, {.serve = S::Whole, .ranges = false, .asksRest = true}}},
    {"NewVersionOnTheServerComesWhole",
     {{.serve = S::Cut, .keeps = true}, {.serve = S::Other, .etag = "\"v2\"", .asksRest = true}},
     true},
    {"CutTwiceThenTheRest",
     {{.serve = S::CutSmall, .keeps = true},
      {.serve = S::CutSmall, .asksRest = true, .keeps = true},
      {.serve = S::Whole, .asksRest = true}}},
    {"ArchiveWithoutAValidatorStartsAgain", {{.serve = S::Cut, .etag = ""}, {.serve = S::Whole}}},
    {"WeakETagStartsAgain", {{.serve = S::Cut, .etag = "W/\"v1\""}, {.serve = S::Whole}}},
    {"ErrorPageIsDiscardedNeverContinued", {{.serve = S::NotFound}, {.serve = S::Whole}}},
    {"ServerErrorOnTheRetryKeepsThePart",
     {{.serve = S::Cut, .keeps = true},
      {.serve = S::ServerError, .asksRest = true, .keeps = true},
      {.serve = S::Whole, .asksRest = true}}},
    {"AnswerStallingBeforeItsBodyKeepsThePart",
     {{.serve = S::Cut, .keeps = true},
      {.serve = S::Stall, .asksRest = true, .keeps = true},
      {.serve = S::Whole, .asksRest = true}}},
    {"RangeNotSatisfiableStartsAgain",
     {{.serve = S::Cut, .keeps = true},
      {.serve = S::NotSatisfiable, .asksRest = true},
      {.serve = S::Whole}}},
    {"PartialAnswerThatIsNotTheRestStartsAgain",
     {{.serve = S::Cut, .keeps = true},
      {.serve = S::BareRest,
       .asksRest = true,
       .message = "the answer is not the rest of the archive"},
      {.serve = S::Whole}}},
};

class DownloadResume : public DownloadTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(DownloadResume, RetryAsksForWhatIsMissingAndUnpacksTheArchiveByteExact) {
    const ResumeCase& c = GetParam();
    std::string size;
    const std::string body = packedBundle(&size);
    // A second version of the archive: other files, so a glued file could not pass.
    trel_test::writeFile(dir / "v2/video.mp4", std::string(180000, 'v'));
    trel_test::pack(dir / "v2", dir / "B.zip", trel_test::kPassword);
    const std::string other = trel_test::readFile(dir / "B.zip");
    add("A", std::stoi(size));
    const float total = static_cast<float>(std::stoi(size));

    long kept = 0;  // what the temporary file holds of the archive
    size_t errors = 0;
    for (size_t i = 0; i < c.attempts.size(); ++i) {
        SCOPED_TRACE(i);
        const Attempt& a = c.attempts[i];
        trel_test::Reply reply{.body = a.serve == S::Other ? other : body,
                               .etag = a.etag,
                               .lastModified = a.lastModified,
                               .ranges = a.ranges};
        if (a.serve == S::Cut) reply.cutAfterBytes = body.size() / 3;
        if (a.serve == S::CutSmall) reply.cutAfterBytes = body.size() / 5;
        if (a.serve == S::NotFound) reply = {.status = 404, .body = "<html>no such page</html>"};
        if (a.serve == S::ServerError) reply = {.status = 503, .body = "<html>busy</html>"};
        if (a.serve == S::NotSatisfiable) reply = {.status = 416, .body = "<html>no</html>"};
        if (a.serve == S::BareRest) reply = {.status = 206, .body = body.substr(10)};
        if (a.serve == S::Stall) reply.chunkDelaySeconds = 30;
        engine::HttpClient::getInstance().setTimeout(a.serve == S::Stall ? 1 : 30);
        server.serve("/site/A.zip", reply);
        const size_t noticesBefore = listener.notices.size();
        if (i == 0) {
            catalogue().downloadBundle("A");
        } else {
            ASSERT_TRUE(catalogue().retryDownload("A"));
        }
        const bool last = i + 1 == c.attempts.size();
        ASSERT_TRUE(trel_test::stepUntil([&] {
            return last ? listener.sawUnpacked("A")
                        : platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError")
                                  .size() > errors;
        }));
        ASSERT_EQ(server.requests().size(), i + 1);
        const std::string range = server.requestHeader("Range")[i];
        const std::string ifRange = server.requestHeader("If-Range")[i];
        if (a.asksRest) {
            EXPECT_EQ(range, "bytes=" + std::to_string(kept) + "-");
            EXPECT_EQ(ifRange,
                      c.attempts[0].etag.empty() ? c.attempts[0].lastModified : c.attempts[0].etag);
        } else {
            EXPECT_EQ(range, "");
            EXPECT_EQ(ifRange, "");
            kept = 0;
        }
        // Progress counts the archive from its start, in order, and a continued download
        // starts from what was kept.
        std::vector<float> values;
        for (size_t n = noticesBefore; n < listener.notices.size(); ++n)
            if (listener.notices[n].kind == "progress")
                values.push_back(listener.notices[n].progress);
        if (last) {
            ASSERT_GE(values.size(), 2u);
            EXPECT_EQ(values.back(), 1.0f);
            values.pop_back();
            const std::string& arrived = c.other ? other : body;
            EXPECT_FLOAT_EQ(values.back(), static_cast<float>(arrived.size()) / total);
        }
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        const bool continued =
            a.asksRest && (a.serve == S::Whole || a.serve == S::CutSmall) && a.ranges;
        if (continued && !values.empty()) {
            EXPECT_GT(values.front() * total, static_cast<float>(kept));
        }
        if (!last) {
            errors = platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").size();
            const std::string message =
                platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").back().text;
            // The server answers a range it can validate with 206.
            const bool partial =
                reply.status == 200 && a.asksRest && a.ranges && a.serve != S::Other;
            const std::string start =
                "(A) [" + std::to_string(partial ? 206 : reply.status) + "] " + a.message;
            EXPECT_EQ(message.rfind(start, 0), 0u) << message;
            const std::string file = trel_test::bundlePaths().temporaryArchivePath("A");
            if (!a.keeps) {
                EXPECT_FALSE(fs::exists(file));
                kept = 0;
            } else {
                ASSERT_TRUE(fs::exists(file));
                const std::string held = trel_test::readFile(file);
                // Only archive bytes, from its start: never an error page. A server error or
                // a stalled answer leaves them as they were; a cut adds to them.
                EXPECT_EQ(held, body.substr(0, held.size()));
                if (a.serve == S::ServerError || a.serve == S::Stall) {
                    EXPECT_EQ(static_cast<long>(held.size()), kept);
                } else {
                    EXPECT_GT(static_cast<long>(held.size()), kept);
                }
                kept = static_cast<long>(held.size());
            }
            EXPECT_FALSE(catalogue().catalogue().record("A").unpacked);
        }
    }
    EXPECT_TRUE(catalogue().haveBundle("A"));
    EXPECT_FALSE(fs::exists(trel_test::bundlePaths().temporaryArchivePath("A")));
    const fs::path source = c.other ? dir / "v2" : dir / "src";
    EXPECT_EQ(trel_test::readFile(trel_test::bundlePaths().bundlePath("A") + "/video.mp4"),
              trel_test::readFile(source / "video.mp4"));
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Retries, DownloadResume, ::testing::ValuesIn(kResumeCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DownloadTest, AutomaticDownloadStartsFromTheBeginningAfterACut) {
    const std::string body = cutFirstDownload();
    ASSERT_EQ(trel_test::readFile(trel_test::bundlePaths().temporaryArchivePath("A")).size(),
              body.size() / 2);
    // Not the child's retry: asked for from the start, whatever was kept.
    catalogue().catalogue().record("A").downloadRequested = false;
    catalogue().downloadBundle("A");
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("A"); }));
    EXPECT_EQ(server.requestHeader("Range"), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(catalogue().haveBundle("A"));
}

TEST_F(DownloadTest, RetryAfterTheTemporaryFileChangedStartsFromTheBeginning) {
    cutFirstDownload();
    trel_test::writeFile(trel_test::bundlePaths().temporaryArchivePath("A"), "something else");
    ASSERT_TRUE(catalogue().retryDownload("A"));
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("A"); }));
    EXPECT_EQ(server.requestHeader("Range"), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(catalogue().haveBundle("A"));
}

TEST_F(DownloadTest, ConnectionRefusedIsReportedWithTheClientsError) {
    // Nothing listens on this port, so no HTTP answer exists and the message shows status 0.
    useSite("http://127.0.0.1:" + std::to_string(trel_test::TestHttpServer::closedPort()));
    add("C", 100);
    catalogue().downloadBundle("C");
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    const auto errors = platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError");
    EXPECT_EQ(errors[0].text.rfind("(C) [0] ", 0), 0u) << errors[0].text;
}

TEST_F(DownloadTest, CutBodyIsAFailure) {
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body, .cutAfterBytes = 5000});
    add("A", std::stoi(size));
    catalogue().downloadBundle("A");
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    EXPECT_FALSE(catalogue().catalogue().record("A").unpacked);
    EXPECT_FALSE(listener.sawUnpacked("A"));
}

TEST_F(DownloadTest, TemporaryFileThatCannotBeMadeIsReportedWithoutARequest) {
    fs::create_directories(
        trel_test::bundlePaths().temporaryArchivePath("D"));  // a directory in the way
    add("D", 100);
    catalogue().downloadBundle("D");
    const auto errors = platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("(D) [0] ", 0), 0u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadTest, ManifestIsRequestedWithATimeQueryAndMerged) {
    server.serve("/site/bundles.xml", {.body = "<bundles><bundle id=\"M\"><file>m.zip</file></bundle></bundles>"});
    catalogue().serverAccess().getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] { return catalogue().catalogue().count("M") == 1; }));
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string target = server.requests()[0], prefix = "/site/bundles.xml?t=";
    EXPECT_EQ(target.rfind(prefix, 0), 0u) << target;
    EXPECT_GT(target.size(), prefix.size()) << target;
    EXPECT_EQ(target.find_first_not_of("0123456789", prefix.size()), std::string::npos) << target;
    EXPECT_TRUE(fs::exists(trel_test::bundlePaths().bundleInfoFile()));
}

TEST_F(DownloadTest, FailedManifestIsReported) {
    catalogue().serverAccess().getManifest();  // nothing served: 404
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:manifestDownloadError").empty(); }));
    EXPECT_EQ(platform->eventsOf("quality", "HttpBundleAccess:manifestDownloadError")[0].text.rfind("[404] ", 0), 0u);
}

TEST_F(DownloadTest, ManifestAutoloadStartsTheDownloadChain) {
    std::string size;
    const std::string body = packedBundle(&size);
    server.serve("/site/A.zip", {.body = body});
    server.serve("/site/bundles.xml",
                 {.body = "<bundles><bundle id=\"A\"><file>A.zip</file><type>video</type><autoload>true</autoload>"
                          "<uncompressedSize>" + size + "</uncompressedSize></bundle></bundles>"});
    catalogue().serverAccess().getManifest();
    expectDownloadedAndUnpacked("A", (dir / "src").string());
}

TEST_F(DownloadTest, ManifestLargerThanEightMebibytesIsADownloadError) {
    const std::string entry = "<bundle id=\"M\"><file>m.zip</file></bundle>";
    server.serve("/site/bundles.xml",
                 {.body = "<bundles>" + entry + std::string(8 << 20, ' ') + "</bundles>"});
    catalogue().serverAccess().getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] {
        return !platform->eventsOf("quality", "HttpBundleAccess:manifestDownloadError").empty();
    }));
    EXPECT_TRUE(catalogue().catalogue().empty());
    // One that fits is read.
    server.serve("/site/bundles.xml",
                 {.body = "<bundles>" + entry + std::string((8 << 20) - 100, ' ') + "</bundles>"});
    catalogue().serverAccess().getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] { return catalogue().catalogue().count("M") == 1; }));
}

/// A manifest entry for an autoload bundle.
std::string autoloadEntry(const std::string& id, int priority, const std::string& size) {
    // The size is taken as text, just as the tool printed it. The file name is the id with .zip,
    // which the paths served in the tests have to match.
    return "<bundle id=\"" + id + "\"><file>" + id +
           ".zip</file><type>video</type><autoload>true</autoload>"
           "<priority>" +
           std::to_string(priority) + "</priority><uncompressedSize>" + size +
           "</uncompressedSize></bundle>";
}

// Broken autoload bundles of higher priority (a server error, a body cut short, a wrong
// password) never hold back the good one after them, and each is asked for once.
TEST_F(DownloadTest, BrokenAutoloadBundlesAreRequestedOnceAndTheGoodOneAfterThemArrives) {
    for (const int32_t limit : {5000000, 100000}) {  // the second smaller than a bundle
        SCOPED_TRACE(limit);
        trel_test::TestHttpServer site;
        useSite(site.url("/site"));
        catalogue().catalogue().clear();
        catalogue().catalogue().setCacheLimit(limit);
        listener.notices.clear();
        std::string size;
        const std::string good = packedBundle(&size);
        fs::create_directories(dir / "wrong");
        trel_test::pack(dir / "src", dir / "wrong/W.zip", "not-the-password");
        site.serve("/site/E500.zip", {.status = 500, .body = "server error"});
        site.serve("/site/CUT.zip", {.body = good, .cutAfterBytes = 4000});
        site.serve("/site/WRONG.zip", {.body = trel_test::readFile(dir / "wrong/W.zip")});
        site.serve("/site/GOOD.zip", {.body = good});
        site.serve("/site/bundles.xml",
                   {.body = "<bundles>" + autoloadEntry("E500", 9, size) +
                            autoloadEntry("CUT", 8, size) + autoloadEntry("WRONG", 7, size) +
                            autoloadEntry("GOOD", 1, size) + "</bundles>"});
        catalogue().serverAccess().getManifest();
        ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("GOOD"); }));
        trel_test::stepUntil([] { return false; }, 60);  // anything that would follow
        EXPECT_TRUE(catalogue().catalogue().at("GOOD").unpacked);
        std::map<std::string, int> counts;
        for (const std::string& r : site.requests()) ++counts[r.substr(0, r.find('?'))];
        EXPECT_EQ(counts, (std::map<std::string, int>{{"/site/bundles.xml", 1},
                                                      {"/site/E500.zip", 1},
                                                      {"/site/CUT.zip", 1},
                                                      {"/site/WRONG.zip", 1},
                                                      {"/site/GOOD.zip", 1}}));
    }
}

TEST_F(DownloadTest, CacheLimitSmallerThanEveryBundleRequestsEachAtMostOnce) {
    std::string size;
    const std::string good = packedBundle(&size);
    catalogue().catalogue().setCacheLimit(1000);  // any bundle is larger
    std::string entries;
    for (const char* id : {"A", "B", "C"}) {
        server.serve(std::string("/site/") + id + ".zip", {.body = good});
        entries += autoloadEntry(id, 1, size);
    }
    entries += "<bundle id=\"V\"><file>V.zip</file><type>video</type><uncompressedSize>" + size +
               "</uncompressedSize></bundle>";
    server.serve("/site/V.zip", {.body = good});
    server.serve("/site/bundles.xml", {.body = "<bundles>" + entries + "</bundles>"});
    catalogue().serverAccess().getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("C"); }));
    catalogue().downloadBundle("V");  // a child taps a story
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("V"); }));
    trel_test::stepUntil([] { return false; }, 60);
    std::map<std::string, int> counts;
    for (const std::string& r : server.requests()) ++counts[r.substr(0, r.find('?'))];
    EXPECT_EQ(counts, (std::map<std::string, int>{{"/site/bundles.xml", 1},
                                                  {"/site/A.zip", 1},
                                                  {"/site/B.zip", 1},
                                                  {"/site/C.zip", 1},
                                                  {"/site/V.zip", 1}}));
    for (const char* id : {"A", "B", "C", "V"})
        EXPECT_TRUE(catalogue().catalogue().at(id).unpacked) << id;
}

TEST_F(DownloadTest, ResultsArrivingAfterTheCatalogueWentAreDropped) {
    server.serve("/site/LATE.zip", {.status = 500, .body = "busy", .delaySeconds = 0.2});
    server.serve("/site/bundles.xml", {.body = "<bundles/>", .delaySeconds = 0.2});
    engine::RefPtr<HttpBundleAccess> lateAccess;
    {
        auto gone = trel_test::newBundles(server.url("/site"));
        lateAccess = engine::RefPtr<HttpBundleAccess>(&gone->serverAccess());
        BundleInfo late;
        late.id = "LATE";
        late.file = "LATE.zip";
        gone->catalogue().record("LATE") = late;
        gone->downloadBundle("LATE");
        lateAccess->getManifest();
    }  // destroyed while both requests wait for their answers
    EXPECT_EQ(lateAccess->getResponse(), nullptr);
    ASSERT_TRUE(trel_test::stepUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(trel_test::stepUntil([&] {
        return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty();
    }));
    trel_test::stepUntil([] { return false; }, 30);  // the manifest's answer, dropped
}

}  // namespace
