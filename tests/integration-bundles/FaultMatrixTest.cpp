// Downloads under faults, end to end: the real headless app against the test server on
// 127.0.0.1, one row per fault, for the manifest and for a bundle archive. Each row ends in its
// quality event with its message, no request repeated beyond the row's bound, the cache
// directories on disk matching the index, and a second start against a healthy server that
// fetches what failed: nothing was left marked as done that was not.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "Classes/bundles/BundleIndexFile.h"
#include "tests/integration-bundles/AppRun.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using trel_test::Reply;

enum class Target { Manifest, Bundle };

/// What a row's server can use: the good archive, the same files under another password, and
/// the port a connection to is refused.
struct Site {
    std::string archive;
    std::string otherPassword;
    int refusedPort = 0;
};

struct Row {
    const char* name;
    Target target;
    Reply (*fault)(const Site&);
    const char* event;       // "" when the row ends in no event
    const char* message;     // the start of the event's message
    int requests = 1;        // how often the faulty path is asked for, at most
    const char* set = "";    // one --set KEY=VALUE for the faulty run
    long fileSizeLimit = 0;  // RLIMIT_FSIZE of the faulty run, bytes (0: none)
    bool arrives = false;    // the faulty item arrives all the same
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

constexpr const char* kManifestError = "HttpBundleAccess:manifestDownloadError";
constexpr const char* kBundleError = "HttpBundleAccess:bundleDownloadError";
constexpr const char* kUnzipError = "MediaBundles:unzipError";

Reply status404(const Site&) {
    return {.status = 404, .body = "<html>not here</html>", .contentType = "text/html"};
}
Reply status500(const Site&) {
    return {.status = 500, .body = "busy", .contentType = "text/plain"};
}
// The manifest and the archives share one base address, and a site that refuses every
// connection is the offline case (no request at all), so a refused connection is a redirect to
// a port nobody listens on.
Reply refused(const Site& site) {
    return {.status = 302,
            .location = "http://127.0.0.1:" + std::to_string(site.refusedPort) + "/gone"};
}
Reply redirectLoopTo(const std::string& self) {
    return {.status = 302, .location = self};
}
Reply manifestLoop(const Site&) {
    return redirectLoopTo("/bundles.xml");
}
Reply bundleLoop(const Site&) {
    return redirectLoopTo("/FAULTY.zip");
}
Reply neverAnswers(const Site& site) {
    return {.body = site.archive, .delaySeconds = 60};
}
Reply cutShort(const Site& site) {
    return {.body = site.archive, .cutAfterBytes = site.archive.size() / 3};
}
Reply shortContentLength(const Site& site) {
    return {.body = site.archive, .announcedLength = site.archive.size() / 2};
}
Reply slowBody(const Site& site) {
    return {.body = site.archive, .chunkDelaySeconds = 0.02, .chunkSize = 8 * 1024};
}
Reply closedMidBody(const Site& site) {
    return {.body = site.archive, .cutAfterBytes = site.archive.size() / 2, .chunked = true};
}
Reply whole(const Site& site) {
    return {.body = site.archive};
}
Reply otherPassword(const Site& site) {
    return {.body = site.otherPassword};
}
Reply corrupted(const Site& site) {
    std::string bytes = site.archive;
    for (size_t i = bytes.size() / 4; i < bytes.size() / 2; i += 97) bytes[i] ^= 0x5a;
    return {.body = bytes};
}
Reply notAManifest(const Site&) {
    return {.body = "<html><body>Welcome to our hotel wifi</body></html>"};
}

// The manifest rows serve the manifest itself with the fault (its "archive" is the manifest
// text); a manifest is never unpacked, so the password and disk rows are bundle rows only.
const Row kRows[] = {
    {"ManifestConnectionRefused", Target::Manifest, refused, kManifestError,
     "[302] Failed to connect to 127.0.0.1"},
    {"Manifest404", Target::Manifest, status404, kManifestError, "[404] "},
    {"Manifest500", Target::Manifest, status500, kManifestError, "[500] "},
    {"ManifestRedirectLoop", Target::Manifest, manifestLoop, kManifestError,
     "[302] Maximum (5) redirects followed", 6},
    {"ManifestTimeOut", Target::Manifest, neverAnswers, kManifestError, "[0] Operation timed out",
     1, "MaxDownloadTimeMs=2000"},
    {"ManifestBodyCutShort", Target::Manifest, cutShort, kManifestError,
     "[200] transfer closed with "},
    {"ManifestWrongContentLength", Target::Manifest, shortContentLength, "", ""},
    {"ManifestSlowBody", Target::Manifest, slowBody, "", "", 1, "", 0, true},
    {"ManifestServerClosesMidBody", Target::Manifest, closedMidBody, kManifestError,
     "[200] transfer closed"},
    {"ManifestCorrupted", Target::Manifest, notAManifest, "", ""},
    {"BundleConnectionRefused", Target::Bundle, refused, kBundleError,
     "(FAULTY) [302] Failed to connect to 127.0.0.1"},
    {"Bundle404", Target::Bundle, status404, kBundleError, "(FAULTY) [404] "},
    {"Bundle500", Target::Bundle, status500, kBundleError, "(FAULTY) [500] "},
    {"BundleRedirectLoop", Target::Bundle, bundleLoop, kBundleError,
     "(FAULTY) [302] Maximum (5) redirects followed", 6},
    {"BundleTimeOut", Target::Bundle, neverAnswers, kBundleError,
     "(FAULTY) [0] Operation timed out", 1, "MaxDownloadTimeMs=2000"},
    {"BundleBodyCutShort", Target::Bundle, cutShort, kBundleError,
     "(FAULTY) [200] transfer closed with "},
    {"BundleWrongContentLength", Target::Bundle, shortContentLength, kUnzipError,
     "Error reading zipfile from "},
    {"BundleSlowBody", Target::Bundle, slowBody, "", "", 1, "", 0, true},
    {"BundleServerClosesMidBody", Target::Bundle, closedMidBody, kBundleError,
     "(FAULTY) [200] transfer closed"},
    {"BundleFullDisk", Target::Bundle, whole, kUnzipError, "Error writing file ", 1, "", 1000000},
    {"BundleWrongPassword", Target::Bundle, otherPassword, kUnzipError,
     "unzip: error uncompressing file "},
    {"BundleCorrupted", Target::Bundle, corrupted, kUnzipError, "unzip: error uncompressing file "},
};

/// One quality event of the analytics log.
struct Quality {
    std::string name, message;
};

/// The quality events of an analytics log (one JSON object a line), in order.
std::vector<Quality> qualityEvents(const std::string& log) {
    std::vector<Quality> events;
    auto text = [](const std::string& line, const std::string& key) {
        const std::string start = "\"" + key + "\": \"";
        const size_t at = line.find(start);
        if (at == std::string::npos) return std::string();
        std::string value;
        for (size_t i = at + start.size(); i < line.size() && line[i] != '"'; ++i)
            value += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
        return value;
    };
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"kind\": \"quality\"") != std::string::npos)
            events.push_back({text(line, "name"), text(line, "message")});
    return events;
}

class FaultMatrixFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trel-faults-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        // A video that does not compress and a text that does: the archive stays small while
        // one unpacked file is larger than the full-disk row's file-size limit.
        trel_test::writeFile(dir / "faulty/video.mp4", trel_test::noise(200000, 7));
        trel_test::writeFile(dir / "faulty/words.txt", std::string(1500000, 'w'));
        trel_test::writeFile(dir / "good/video.mp4", trel_test::noise(150000, 3));
        faultySize = trel_test::packForApp(dir / "faulty", dir / "FAULTY.zip");
        ASSERT_GT(trel_test::packForApp(dir / "good", dir / "GOOD.zip"), 0);
        ASSERT_GT(faultySize, 0);
        ASSERT_TRUE(trel_test::packWithAnotherPassword(dir / "faulty", dir / "OTHER.zip"));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string manifest() const {
        auto entry = [this](const std::string& id, int priority) {
            return "<bundle id=\"" + id + "\"><file>" + id +
                   ".zip</file><type>video</type><serial>1</serial><autoload>true</autoload>"
                   "<priority>" +
                   std::to_string(priority) + "</priority><uncompressedSize>" +
                   std::to_string(faultySize) + "</uncompressedSize></bundle>";
        };
        return "<bundles>" + entry("FAULTY", 9) + entry("GOOD", 1) + "</bundles>";
    }

    /// A healthy site: the manifest, FAULTY and GOOD whole.
    void serveHealthy(trel_test::TestHttpServer& server) const {
        server.serve("/bundles.xml", {.body = manifest(), .contentType = "text/xml"});
        server.serve("/FAULTY.zip", {.body = trel_test::readFile(dir / "FAULTY.zip")});
        server.serve("/GOOD.zip", {.body = trel_test::readFile(dir / "GOOD.zip")});
    }

    std::vector<std::string> appArgs(const std::string& script, const std::string& site,
                                     const char* set, bool offline = false) {
        trel_test::writeFile(dir / "flow.trel", script);
        std::vector<std::string> args{"--headless",
                                      "--script",
                                      (dir / "flow.trel").string(),
                                      "--data",
                                      (dir / "data").string(),
                                      "--analytics",
                                      (dir / "analytics.jsonl").string(),
                                      "--seed",
                                      "1",
                                      "--set",
                                      "BundlesSite=" + site};
        if (*set) args.insert(args.end(), {"--set", set});
        if (offline) args.push_back("--offline");
        return args;
    }

    /// Problems of the cache on disk against the index: every record marked unpacked has its
    /// directory, every directory its unpacked record, no staging tree is left; "" when none.
    std::string cacheProblems() const {
        std::string problems;
        BundleIndexFile::Contents index;
        const auto bytes = BundleIndexFile::read((dir / "data/bundles.data").string());
        if (!bytes || BundleIndexFile::decode(*bytes, index) != BundleIndexFile::Status::Ok)
            return "no readable index\n";
        std::set<std::string> unpacked;
        for (const auto& record : index.records)
            if (record.info.unpacked) unpacked.insert(record.info.id);
        std::set<std::string> onDisk;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir / "data/bundles", ec))
            if (entry.is_directory()) onDisk.insert(entry.path().filename().string());
        for (const std::string& id : unpacked)
            if (!onDisk.count(id)) problems += id + " unpacked in the index, no directory\n";
        for (const std::string& id : onDisk)
            if (!unpacked.count(id)) problems += id + " on disk, not unpacked in the index\n";
        for (const auto& entry : fs::directory_iterator(dir / "data", ec))
            if (entry.path().filename().string().find("staging") != std::string::npos)
                problems += entry.path().filename().string() + " left\n";
        return problems;
    }

    fs::path dir;
    long faultySize = 0;
};

class FaultMatrix : public FaultMatrixFixture, public ::testing::WithParamInterface<Row> {};

int countRequests(const trel_test::TestHttpServer& server, const std::string& path) {
    int count = 0;
    for (const std::string& r : server.requests()) count += r.substr(0, r.find('?')) == path;
    return count;
}

TEST_P(FaultMatrix, EndsInItsEventWithTheCacheConsistentAndFetchesItAgainOnTheNextStart) {
    const Row& row = GetParam();
    const std::string path = row.target == Target::Manifest ? "/bundles.xml" : "/FAULTY.zip";
    Site site{.archive = row.target == Target::Manifest ? manifest()
                                                        : trel_test::readFile(dir / "FAULTY.zip"),
              .otherPassword = trel_test::readFile(dir / "OTHER.zip"),
              .refusedPort = trel_test::TestHttpServer::closedPort()};
    {
        trel_test::TestHttpServer server;
        serveHealthy(server);
        server.serve(path, row.fault(site));
        // A bundle row ends when GOOD, queued after FAULTY, has arrived. A failed manifest
        // brings no bundle, so that run is watched from outside and ended once its outcome
        // is in the log (or, for a manifest ignored without an event, a moment after it was
        // served).
        const bool watched = row.target == Target::Manifest && !row.arrives;
        const std::string script = watched ? "wait catalogue\nwait bundle NEVER\nquit\n"
                                           : "wait catalogue\nwait bundle GOOD\nframes 60\nquit\n";
        std::vector<std::string> wrapper;
        if (row.fileSizeLimit > 0) {
            // The disk fills up after a first start that unpacked the shipped parks.
            const trel_test::AppResult first = trel_test::runApp(
                appArgs("wait catalogue\nquit\n", server.url(""), "", true), dir / "app.out");
            ASSERT_EQ(first.exitCode, 0) << first.output;
            fs::remove(dir / "analytics.jsonl");
            // A write past the limit fails with EFBIG instead of ending the process.
            wrapper = {"/bin/sh", "-c",
                       "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(row.fileSizeLimit) +
                           " -- \"$@\"",
                       "sh"};
        }
        const pid_t pid =
            trel_test::startApp(appArgs(script, server.url(""), row.set), dir / "app.out", wrapper);
        ASSERT_GT(pid, 0);
        int exitCode = 0;
        if (watched) {
            bool seen = false;
            for (int i = 0; i < 3000 && !seen; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                for (const Quality& q : qualityEvents(trel_test::readFile(dir / "analytics.jsonl")))
                    seen = seen || q.name == row.event;
                if (!*row.event && countRequests(server, path) > 0) {
                    // Nothing to wait for but the merge that would follow.
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    seen = true;
                }
            }
            int status = 0;
            EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the app ended early";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else {
            exitCode = trel_test::waitForApp(pid, 120);
        }
        const std::string output = trel_test::readFile(dir / "app.out");
        EXPECT_EQ(exitCode, 0) << output;

        std::vector<Quality> events = qualityEvents(trel_test::readFile(dir / "analytics.jsonl"));
        if (*row.event) {
            std::string all;
            for (const Quality& q : events) all += q.name + ": " + q.message + "\n";
            ASSERT_EQ(events.size(), 1u) << all << output;
            EXPECT_EQ(events[0].name, row.event);
            EXPECT_EQ(events[0].message.rfind(row.message, 0), 0u)
                << "\"" << events[0].message << "\" does not start with \"" << row.message << "\"";
        } else {
            EXPECT_TRUE(events.empty()) << events[0].name << ": " << events[0].message;
        }
        const int asked = countRequests(server, path);
        EXPECT_GE(asked, 1);
        EXPECT_LE(asked, row.requests);
        EXPECT_EQ(cacheProblems(), "");
        if (row.target == Target::Bundle) {
            EXPECT_EQ(fs::exists(dir / "data/bundles/FAULTY"), row.arrives);
            EXPECT_EQ(countRequests(server, "/GOOD.zip"), 1);
        }
    }
    // The next start, against a healthy server: what failed is fetched now.
    trel_test::TestHttpServer server;
    serveHealthy(server);
    fs::remove(dir / "analytics.jsonl");
    const trel_test::AppResult app = trel_test::runApp(
        appArgs("wait catalogue\nwait bundle FAULTY\nwait bundle GOOD\nquit\n", server.url(""), ""),
        dir / "app.out");
    ASSERT_EQ(app.exitCode, 0) << app.output;
    EXPECT_EQ(trel_test::readFile(dir / "data/bundles/FAULTY/words.txt"),
              trel_test::readFile(dir / "faulty/words.txt"));
    EXPECT_EQ(cacheProblems(), "");
    EXPECT_TRUE(qualityEvents(trel_test::readFile(dir / "analytics.jsonl")).empty());
    EXPECT_LE(countRequests(server, "/FAULTY.zip"), 1);
}

INSTANTIATE_TEST_SUITE_P(Downloads, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const auto& test) { return std::string(test.param.name); });

// A child's tap on a story whose automatic download failed: the retry continues what the cut
// answer left (206), gets it whole from a server that ignores ranges (200), and never
// continues an error page.
struct RetryRow {
    const char* name;
    Reply (*first)(const Site&);
    bool ranges;    // the server answers ranges
    bool asksRest;  // the retry asks for the bytes after the cut
};

void PrintTo(const RetryRow& row, std::ostream* os) {
    *os << row.name;
}

Reply cutWithVersion(const Site& site) {
    return {.body = site.archive,
            .cutAfterBytes = site.archive.size() / 3,
            .etag = "\"v1\"",
            .ranges = true};
}
Reply cutWithoutRanges(const Site& site) {
    return {.body = site.archive, .cutAfterBytes = site.archive.size() / 3, .etag = "\"v1\""};
}

const RetryRow kRetryRows[] = {
    {"CutThenTapGetsTheRest", cutWithVersion, true, true},
    {"ServerIgnoringRangesSendsItWhole", cutWithoutRanges, false, true},
    {"ErrorPageThenTapGetsItWhole", status404, true, false},
};

class RetryByTap : public FaultMatrixFixture, public ::testing::WithParamInterface<RetryRow> {};

TEST_P(RetryByTap, ContinuesWhatCanBeContinuedAndUnpacksTheArchiveByteExact) {
    const RetryRow& row = GetParam();
    const std::string archive = trel_test::readFile(dir / "FAULTY.zip");
    const Site site{.archive = archive};
    trel_test::TestHttpServer server;
    serveHealthy(server);
    server.serveInTurn("/FAULTY.zip", {row.first(site),
                                       {.body = archive, .etag = "\"v1\"", .ranges = row.ranges}});
    // FAULTY fails first (GOOD is queued after it); then the child opens the stories, where
    // FAULTY (the first id) is in the middle, and taps play.
    const std::string script =
        "wait catalogue\nwait bundle GOOD\nwait 5.2\nexpect scene HomeScene\ntap @video\n"
        "expect scene VideoPlayerScene\nwait 1.5\ntap @play\nwait bundle FAULTY\nframes 30\nquit\n";
    const trel_test::AppResult app =
        trel_test::runApp(appArgs(script, server.url(""), ""), dir / "app.out");
    ASSERT_EQ(app.exitCode, 0) << app.output;

    std::vector<std::string> ranges;  // of the requests for FAULTY, in order
    const std::vector<std::string> targets = server.requests(),
                                   range = server.requestHeader("Range");
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].rfind("/FAULTY.zip", 0) == 0) ranges.push_back(range[i]);
    const std::string rest = "bytes=" + std::to_string(archive.size() / 3) + "-";
    EXPECT_EQ(ranges, (std::vector<std::string>{"", row.asksRest ? rest : ""}));
    const std::vector<Quality> events = qualityEvents(trel_test::readFile(dir / "analytics.jsonl"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, kBundleError);
    EXPECT_EQ(trel_test::readFile(dir / "data/bundles/FAULTY/words.txt"),
              trel_test::readFile(dir / "faulty/words.txt"));
    EXPECT_EQ(trel_test::readFile(dir / "data/bundles/FAULTY/video.mp4"),
              trel_test::readFile(dir / "faulty/video.mp4"));
    EXPECT_FALSE(fs::exists(dir / "data/FAULTY.tmp"));
    EXPECT_EQ(cacheProblems(), "");
}

INSTANTIATE_TEST_SUITE_P(Downloads, RetryByTap, ::testing::ValuesIn(kRetryRows),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
