/*
 * Tests the HTTP client end to end against a small server on the loopback address, and in a few
 * cases against a closed port or files on disk. A test registers answers by path, sends a request
 * and then draws frames, because a response handler runs on the main thread during a frame, while
 * body chunks reach the write function on the network thread. The client and the scene manager are
 * singletons shared by the tests, so the fixture's teardown stops and resets them. Objects that
 * handlers and write functions point at are locals of the test, which must outlive the transfer.
 */
#include "engine/net/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "TestFiles.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/net/FileVersion.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/TestHttpServer.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using ::testing::HasSubstr;
using trel_test::Reply;
using trel_test::TestHttpServer;

namespace {

// What a handler saw.
struct Outcome {
    // The starting values differ from what a real response gives: status 0 means that no answer
    // came, so -1 still shows that no handler filled this in.
    bool called = false;
    bool onMainThread = false;
    bool succeeded = false;
    long status = -1;
    std::string error;
    std::string body;
    void* userData = nullptr;
};

// Body chunks written through the write function (on the network thread).
struct Sink {
    // A plain string without a lock: the tests read it after the response handler has run, when
    // the transfer no longer writes to it.
    std::string bytes;
    // Atomic because a test may poll it from the main thread while the transfer is still running.
    std::atomic<size_t> calls{0};
};

// Follows libcurl's write callback form: a chunk is size * nmemb bytes, is not NUL-terminated, and
// the return value says how many bytes were taken. Returning any other count would abort the
// transfer.
size_t writeToSink(void* ptr, size_t size, size_t nmemb, void* userp) {
    auto* sink = static_cast<Sink*>(userp);
    sink->bytes.append(static_cast<const char*>(ptr), size * nmemb);
    // Counted after the append, so a non-zero count means that the first chunk is already stored.
    ++sink->calls;
    return size * nmemb;
}

// Claims to have taken nothing, which for a chunk that holds bytes tells the client to stop.
size_t refuseBody(void*, size_t, size_t, void*) {
    return 0;
}

// Gives each test its own server, so the list of requests seen starts empty, but the same client.
// Settings changed on the client would therefore leak into the next test if TearDown did not put
// them back.
class HttpClientTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Both spellings are set because environment
    // names are case-sensitive, and the last argument replaces a value that is already there.
    static void SetUpTestSuite() {
        // Never let a proxy from the environment carry the test traffic elsewhere.
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }
    void TearDown() override {
        // The client stops first, so no transfer is running while its settings change and the
        // scheduler is emptied by the reset.
        client.shutdown();
        client.setTimeout(60);
        client.setFileRoot("");
        engine::SceneManager::getInstance().reset();
    }

    // Sends a GET whose handler fills `outcome`.
    void get(const std::string& url, Outcome& outcome, Sink* sink = nullptr) {
        // Not deleted here: the autorelease pool and, once sent, the client hold the references.
        auto* request = HttpRequest::create();
        request->setUrl(url);
        // The handler writes through this pointer, so the caller's outcome must stay in place
        // until the handler has run or the request is dropped.
        request->setUserData(&outcome);
        if (sink) request->setWriteFunction(&writeToSink, sink);
        // Takes the calling thread as the main one, so this helper has to be called from the
        // thread that draws the frames.
        const auto mainThread = std::this_thread::get_id();
        request->setResponseCallback([mainThread](HttpClient*, HttpResponse* response) {
            // Reaches the outcome through the request's user data instead of a capture, so that
            // each use also checks that the pointer survives the round trip.
            auto* o = static_cast<Outcome*>(response->getRequest()->getUserData());
            o->called = true;
            o->onMainThread = std::this_thread::get_id() == mainThread;
            o->succeeded = response->succeeded();
            o->status = response->getResponseCode();
            o->error = response->getErrorText();
            o->body = response->getBodyAsString();
            o->userData = response->getRequest()->getUserData();
        });
        client.send(request);
    }

    // Sends a GET and runs frames until its handler has run.
    Outcome fetch(const std::string& url, Sink* sink = nullptr) {
        Outcome outcome;
        get(url, outcome, sink);
        // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this
        // function returns one. After a timeout the checks below fail as well.
        EXPECT_TRUE(pumpUntil([&] { return outcome.called; })) << url;
        // Compared here, while the local still exists; callers should not follow the pointer in
        // the returned outcome.
        EXPECT_EQ(outcome.userData, &outcome);
        EXPECT_TRUE(outcome.onMainThread);
        return outcome;
    }

    // Runs frames until `done` holds; bounded by a frame count and by wall time.
    template <class Pred>
    bool pumpUntil(Pred done, double maxSeconds = 20.0) {
        // A steady clock keeps the limit unaffected by changes to the system time. With the
        // default, the 20 seconds run out long before the frame count does, as 100000 sleeps of 2
        // ms alone take 200 seconds.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        for (int frame = 0; frame < 100000 && std::chrono::steady_clock::now() < deadline;
             ++frame) {
            // The frame comes before the check, so at least one is drawn even if the condition
            // already holds. The 1/60 is the time step given to the scene and has no link to the
            // real pause of 2 ms below.
            engine::SceneManager::getInstance().drawFrame(1.f / 60);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Only reports the timeout; the caller has to assert on it, or it goes on with an outcome
        // that was not filled in.
        return false;
    }

    TestHttpServer server;
    HttpClient& client = HttpClient::getInstance();
};

// The fixed seed gives the same bytes in each run, so a failure can be repeated. Each value is cut
// to its low byte, which brings in NUL and non-text bytes that a transfer handling the body as
// text would damage.
std::string randomBytes(size_t n) {
    std::mt19937 rng(1234);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

TEST_F(HttpClientTest, MegabytesThroughTheWriteFunctionMatchTheServerBytes) {
    // The size is no multiple of the chunk size: 6291579 bytes make 24 chunks of 262144 and a last
    // one of 123, so a lost tail would show.
    const std::string served = randomBytes(6 * 1024 * 1024 + 123);
    server.serve("/big.zip", {.body = served, .chunkSize = 256 * 1024});
    Sink sink;
    const Outcome outcome = fetch(server.url("/big.zip?s=7"), &sink);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.body, "");  // the write function took it
    EXPECT_EQ(sink.bytes.size(), served.size());
    // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of binary
    // data on a mismatch.
    EXPECT_TRUE(sink.bytes == served);
    // More than one call shows that the body was passed on in pieces and not gathered first.
    EXPECT_GT(sink.calls.load(), 1u);
    // The answer is registered without the query, yet the query must still arrive at the server.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/big.zip?s=7"});
}

// Bytes in the sink are no sign of success: an error page arrives there just like a file, so a
// caller has to look at the result before using them.
TEST_F(HttpClientTest, NotFoundFailsWithItsStatusAndItsBodyWrittenThroughTheWriteFunction) {
    server.serve("/gone.zip", {.status = 404, .body = "<html>error page</html>"});
    Sink sink;
    const Outcome outcome = fetch(server.url("/gone.zip"), &sink);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(sink.bytes, "<html>error page</html>");
}

TEST_F(HttpClientTest, BodyIsCollectedWithoutAWriteFunction) {
    struct Case {
        int status;
        bool succeeded;
    };
    // A 204 counts as a failure although it is in the 2xx range, since it brings no content.
    for (const Case c : {Case{200, true}, Case{500, false}, Case{204, false}}) {
        SCOPED_TRACE(c.status);
        // HTTP allows no body with a 204, so the server is given none to send.
        const std::string body = c.status == 204 ? "" : "text " + std::to_string(c.status);
        // Registering the same path again replaces the answer of the previous pass.
        server.serve("/doc", {.status = c.status, .body = body});
        const Outcome outcome = fetch(server.url("/doc"));
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, body);
    }
}

TEST_F(HttpClientTest, ExtraHeaderFieldsAreSentAndTheAnswersFieldsComeBack) {
    // The double quotes belong to the entity tag itself and must come back unchanged.
    server.serve("/part.zip", {.body = "0123456789",
                               .etag = "\"v7\"",
                               .lastModified = "Tue, 01 Dec 2026 10:00:00 GMT",
                               .ranges = true});
    Outcome outcome;
    engine::HttpHeaders answer;
    auto* request = HttpRequest::create();
    request->setUrl(server.url("/part.zip"));
    engine::HttpHeaders fields;
    fields.add("Range", "bytes=4-");
    // The tag matches the served one, so the range is honoured. From offset 4 of ten bytes that
    // leaves offsets 4 to 9, the six bytes "456789", reported as "bytes 4-9/10".
    fields.add("If-Range", "\"v7\"");
    request->setHeaders(fields);
    request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
        outcome.called = true;
        outcome.succeeded = response->succeeded();
        outcome.status = response->getResponseCode();
        outcome.body = response->getBodyAsString();
        answer = response->getHeaders();
    });
    client.send(request);
    ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
    EXPECT_TRUE(outcome.succeeded);  // 206 answers the range asked for
    EXPECT_EQ(outcome.status, 206);
    EXPECT_EQ(outcome.body, "456789");
    EXPECT_EQ(answer.get("etag"), "\"v7\"");  // names compare without case
    EXPECT_EQ(answer.get("Last-Modified"), "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(answer.get("Content-Range"), "bytes 4-9/10");
    EXPECT_FALSE(answer.has("X-None"));
    // The list holds one entry for the one request, so a field sent twice would fail here too.
    EXPECT_EQ(server.requestHeader("Range"), std::vector<std::string>{"bytes=4-"});
    EXPECT_EQ(server.requestHeader("If-Range"), std::vector<std::string>{"\"v7\""});
}

// What the headers function saw, and what the write function had received by then.
struct Watch {
    Sink sink;
    int calls = 0;
    long status = -1;
    std::string etag;
    // Stays 0 when the headers function runs before the first chunk, which is the order the test
    // demands.
    size_t bodyBytesBefore = 0;
    // What watchHeaders returns: false makes the client give up the transfer before the body.
    bool accept = true;
};

// Receives the pointer that was given to setWriteFunction, as setHeadersFunction takes none of its
// own. Both functions must therefore agree that it points to a Watch.
bool watchHeaders(long status, const engine::HttpHeaders& headers, void* userp) {
    auto* watch = static_cast<Watch*>(userp);
    ++watch->calls;
    watch->status = status;
    watch->etag = headers.get("ETag");
    watch->bodyBytesBefore = watch->sink.bytes.size();
    return watch->accept;
}

// Unwraps the sink, so the byte count watched by watchHeaders is the one written here.
size_t writeToWatch(void* ptr, size_t size, size_t nmemb, void* userp) {
    return writeToSink(ptr, size, nmemb, &static_cast<Watch*>(userp)->sink);
}

TEST_F(HttpClientTest, HeadersFunctionSeesTheFinalStatusOnceBeforeAnyBodyByte) {
    const std::string big(300000, 'b');
    server.serve("/ok", {.body = big, .etag = "\"ok\""});
    server.serve("/missing", {.status = 404, .body = "<html>error page</html>", .etag = "\"err\""});
    server.serve("/moved", {.status = 302, .body = "moved", .location = "/ok"});
    server.serve("/empty", {.status = 416, .etag = "\"none\""});
    // Announces 300000 bytes but ends after 1000, so the transfer fails even though its status is
    // 200.
    server.serve("/cut", {.body = big, .cutAfterBytes = 1000, .etag = "\"cut\""});
    struct Case {
        const char* path;
        long status;
        const char* etag;
        bool accept;
        bool succeeded;
        size_t bodyBytes;
    };
    // The status and etag columns describe the answer after redirects. The 23 is the length of the
    // error page: 6 for the opening tag, 10 for the text and 7 for the closing tag.
    const Case cases[] = {
        {"/ok", 200, "\"ok\"", true, true, big.size()},
        {"/missing", 404, "\"err\"", true, false, 23},
        {"/moved", 200, "\"ok\"", true, true, big.size()},  // the redirect's own answer is skipped
        {"/empty", 416, "\"none\"", true, false, 0},        // no body: shown all the same
        {"/cut", 200, "\"cut\"", true, false, 1000},
        {"/ok", 200, "\"ok\"", false, false, 0},  // refused: no byte written
        {"/missing", 404, "\"err\"", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.accept ? " taken" : " refused"));
        Watch watch;
        watch.accept = c.accept;
        Outcome outcome;
        auto* request = HttpRequest::create();
        request->setUrl(server.url(c.path));
        request->setWriteFunction(&writeToWatch, &watch);
        request->setHeadersFunction(&watchHeaders);
        request->setResponseCallback([&outcome](HttpClient*, HttpResponse* response) {
            outcome.called = true;
            outcome.succeeded = response->succeeded();
            outcome.status = response->getResponseCode();
            outcome.error = response->getErrorText();
        });
        client.send(request);
        ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
        // Also one for "/moved", where two answers arrive: the 302 is followed without being
        // shown.
        EXPECT_EQ(watch.calls, 1);
        EXPECT_EQ(watch.status, c.status);
        EXPECT_EQ(watch.etag, c.etag);
        EXPECT_EQ(watch.bodyBytesBefore, 0u);
        EXPECT_EQ(watch.sink.bytes.size(), c.bodyBytes);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        // Holds for refused answers too: the status that came is kept, while success turns false
        // and the error text names the refusal.
        EXPECT_EQ(outcome.status, c.status);
        if (!c.accept) {
            EXPECT_EQ(outcome.error, "the answer's headers were refused");
        }
    }
}

TEST_F(HttpClientTest, HeadersFunctionIsNotCalledWhenNoAnswerCame) {
    const int port = TestHttpServer::closedPort();
    Watch watch;
    Outcome outcome;
    auto* request = HttpRequest::create();
    request->setUrl("http://127.0.0.1:" + std::to_string(port) + "/x");
    request->setWriteFunction(&writeToWatch, &watch);
    request->setHeadersFunction(&watchHeaders);
    request->setResponseCallback([&outcome](HttpClient*, HttpResponse* response) {
        outcome.called = true;
        outcome.status = response->getResponseCode();
    });
    client.send(request);
    ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
    // Differs from the starting -1, which proves that the handler set it.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(watch.calls, 0);
}

// A plain TEST, since the check is a static function and needs neither server nor client.
TEST(HttpHeadersTest, FieldsAreValidOnlyAsTokensWithoutLineBreaks) {
    EXPECT_TRUE(engine::HttpHeaders::isValidField("If-Range", "\"abc\""));
    EXPECT_TRUE(engine::HttpHeaders::isValidField("Range", "bytes=10-"));
    EXPECT_FALSE(engine::HttpHeaders::isValidField("", "x"));
    EXPECT_FALSE(engine::HttpHeaders::isValidField("Bad Name", "x"));
    // The colon separates name from value on the wire, so it cannot be part of a name.
    EXPECT_FALSE(engine::HttpHeaders::isValidField("Range:", "x"));
    // A line break would end the field and turn the rest of the value into a field of its own.
    EXPECT_FALSE(engine::HttpHeaders::isValidField("If-Range", "\"a\"\r\nX-Evil: 1"));
    // The explicit length keeps the NUL inside the string; built from the literal alone, the value
    // would be just "a" and valid.
    EXPECT_FALSE(engine::HttpHeaders::isValidField("If-Range", std::string("a\0b", 3)));
    EXPECT_FALSE(engine::HttpHeaders::isValidField("If-Range", "a\x01b"));
    // A tab passes, although it is a control character like the one refused above.
    EXPECT_TRUE(engine::HttpHeaders::isValidField("If-Range", "Tue, 01 Dec 2026\t10:00:00 GMT"));
}

TEST_F(HttpClientTest, RefusedConnectionFailsWithTheClientsErrorText) {
    const int port = TestHttpServer::closedPort();
    const Outcome outcome = fetch("http://127.0.0.1:" + std::to_string(port) + "/bundles.xml");
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 0);
    // Leaves out the first letter so that both "Connect" and "connect" match.
    EXPECT_THAT(outcome.error, HasSubstr("onnect"));
    EXPECT_THAT(outcome.error, HasSubstr(std::to_string(port)));
}

TEST_F(HttpClientTest, OverallTimeLimitEndsATransferThatGetsNoAnswer) {
    // One second against a server delay of 30, so the limit ends the wait well within the 20
    // seconds that pumpUntil allows.
    client.setTimeout(1);
    server.serve("/stalled", {.body = "late", .delaySeconds = 30});
    const Outcome outcome = fetch(server.url("/stalled"));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.error, HasSubstr("timed out"));
}

TEST_F(HttpClientTest, OverallTimeLimitEndsASlowBody) {
    client.setTimeout(1);
    // Ten chunks of 10 bytes with 0.4 seconds between them need several seconds, so the limit of
    // one second strikes in the middle of the body.
    server.serve("/slow",
                 {.body = std::string(100, 'x'), .chunkDelaySeconds = 0.4, .chunkSize = 10});
    Sink sink;
    const Outcome outcome = fetch(server.url("/slow"), &sink);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 200);  // the headers came, the body did not finish in time
    EXPECT_THAT(outcome.error, HasSubstr("timed out"));
    EXPECT_LT(sink.bytes.size(), 100u);
}

TEST_F(HttpClientTest, BodyCutShortIsAFailure) {
    server.serve("/cut.zip",
                 {.body = std::string(200000, 'z'), .cutAfterBytes = 70000, .chunkSize = 10000});
    Sink sink;
    const Outcome outcome = fetch(server.url("/cut.zip"), &sink);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_FALSE(outcome.error.empty());
    // What arrived before the cut has already been handed on, so a failed transfer can leave a
    // partial file behind at the receiver.
    EXPECT_EQ(sink.bytes.size(), 70000u);
}

TEST_F(HttpClientTest, WriteFunctionConsumingLessAbortsTheTransfer) {
    server.serve("/file", {.body = "abc"});
    Outcome outcome;
    auto* request = HttpRequest::create();
    request->setUrl(server.url("/file"));
    // The null pointer is fine because refuseBody uses none of its arguments.
    request->setWriteFunction(&refuseBody, nullptr);
    request->setResponseCallback([&outcome](HttpClient*, HttpResponse* response) {
        outcome.called = true;
        outcome.succeeded = response->succeeded();
        outcome.error = response->getErrorText();
    });
    client.send(request);
    ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_FALSE(outcome.error.empty());
}

TEST_F(HttpClientTest, ResponsesArriveOnTheMainThreadInTheOrderSent) {
    // The first answer is the slowest: only one-after-another keeps the order.
    server.serve("/0", {.body = "0", .delaySeconds = 0.3});
    for (int i = 1; i < 5; ++i) server.serve("/" + std::to_string(i), {.body = std::to_string(i)});
    Outcome outcomes[5];
    std::vector<std::string> order;
    const auto mainThread = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        auto* request = HttpRequest::create();
        request->setUrl(server.url("/" + std::to_string(i)));
        // The index is captured by value, as the loop has moved on when the handler runs; the
        // other locals are captured by reference and outlive the pumping below.
        request->setResponseCallback([&, i](HttpClient* c, HttpResponse* response) {
            EXPECT_EQ(c, &client);
            outcomes[i].called = true;
            outcomes[i].onMainThread = std::this_thread::get_id() == mainThread;
            // Needs no lock, because the handlers run on the thread that also reads the list.
            order.push_back(response->getBodyAsString());
        });
        client.send(request);
    }
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    for (const Outcome& o : outcomes) EXPECT_TRUE(o.onMainThread);
    // The server saw them in the same order, so the requests themselves were sent one by one and
    // not just their responses sorted.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/0", "/1", "/2", "/3", "/4"}));
}

TEST_F(HttpClientTest, HandlersRunOnlyWhenTheMainThreadRunsAFrame) {
    server.serve("/x", {.body = "x"});
    Outcome outcome;
    Sink sink;
    get(server.url("/x"), outcome, &sink);
    // Wait (bounded) until the network thread has the body, without running a frame.
    for (int i = 0; i < 2000 && sink.calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The sink fills before the transfer is finished, so this leaves time for the response to be
    // queued. Without it the check below could pass merely because nothing was waiting yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(outcome.called);
    ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
    EXPECT_TRUE(outcome.onMainThread);
}

// A response target that notes its own destruction.
class Target : public engine::Ref {
public:
    // Keeps a reference to the caller's flag, which must outlive the object because the destructor
    // writes to it.
    explicit Target(bool& destroyed) : _destroyed(destroyed) {}
    ~Target() override { _destroyed = true; }

private:
    bool& _destroyed;
};

TEST_F(HttpClientTest, RequestKeepsItsTargetAliveUntilTheResponse) {
    server.serve("/t", {.body = "t", .delaySeconds = 0.2});
    bool destroyed = false;
    bool called = false;
    auto target = engine::RefPtr<Target>::adopt(new Target(destroyed));
    auto* request = HttpRequest::create();
    request->setUrl(server.url("/t"));
    // Records whether the target was still alive at the moment the handler ran.
    request->setResponseCallback([&](HttpClient*, HttpResponse*) { called = !destroyed; }, target);
    target.reset();  // only the request holds it now
    client.send(request);
    EXPECT_FALSE(destroyed);
    // Waits for the destruction and not for the call, which also proves that the request lets go
    // of its target afterwards.
    ASSERT_TRUE(pumpUntil([&] { return destroyed; }));
    EXPECT_TRUE(called);
}

TEST_F(HttpClientTest, ResetDropsAnswersWaitingForTheMainThreadAndFreesTheirRequests) {
    // Requests go one after another: once the server has the second, the first one's answer
    // waits in the scheduler for the main thread. A reset drops it unrun, and with it the
    // request and its target (under ASan, LeakSanitizer checks nothing else is left).
    server.serve("/first", {.body = "1"});
    server.serve("/second", {.body = "2", .delaySeconds = 0.3});  // in flight at the reset
    bool destroyed[2] = {false, false};
    int handled = 0;
    for (int i = 0; i < 2; ++i) {
        // The local reference ends with each pass of the loop, which leaves the request as the
        // holder.
        auto target = engine::RefPtr<Target>::adopt(new Target(destroyed[i]));
        auto* request = HttpRequest::create();
        request->setUrl(server.url(i == 0 ? "/first" : "/second"));
        request->setResponseCallback([&handled](HttpClient*, HttpResponse*) { ++handled; }, target);
        client.send(request);
    }
    engine::AutoreleasePool::getInstance().clear();  // only the client holds the requests now
    for (int i = 0; i < 2000 && server.requests().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stops here if the second request never arrived, since the first answer might then not be
    // waiting yet and the reset would prove nothing.
    ASSERT_EQ(server.requests().size(), 2u);

    engine::SceneManager::getInstance().reset();
    EXPECT_TRUE(destroyed[0]) << "the dropped answer freed its request and target";
    EXPECT_EQ(handled, 0);
    // The second answer arrives after the reset and is delivered as usual.
    ASSERT_TRUE(pumpUntil([&] { return destroyed[1]; }));
    // One call from two requests: the second one's, as the first was dropped.
    EXPECT_EQ(handled, 1);
}

TEST_F(HttpClientTest, ShutdownWithRequestsPendingReturnsWithoutCallingTheirHandlers) {
    server.serve("/stuck", {.body = "s", .delaySeconds = 60});
    bool destroyed[3] = {false, false, false};
    int handled = 0;
    for (bool& flag : destroyed) {
        auto target = engine::RefPtr<Target>::adopt(new Target(flag));
        auto* request = HttpRequest::create();
        request->setUrl(server.url("/stuck"));
        request->setResponseCallback([&handled](HttpClient*, HttpResponse*) { ++handled; }, target);
        target.reset();
        client.send(request);
    }
    // Wait (bounded) until the first request is at the server.
    for (int i = 0; i < 2000 && server.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly one of the three has arrived, so the shutdown meets one request in flight and two
    // still queued.
    ASSERT_EQ(server.requests().size(), 1u);
    client.shutdown();
    // Gives a handler that was wrongly left in the scheduler the chance to run and be counted.
    for (int i = 0; i < 10; ++i) engine::SceneManager::getInstance().drawFrame(1.f / 60);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(destroyed[0] && destroyed[1] && destroyed[2]);

    // The client works again afterwards.
    server.serve("/after", {.body = "after"});
    EXPECT_EQ(fetch(server.url("/after")).body, "after");
}

TEST_F(HttpClientTest, HttpsServerWithAnUntrustedCertificateIsRefused) {
    TestHttpServer https(TestHttpServer::Scheme::HttpsSelfSigned);
    https.serve("/bundles.xml", {.body = "<bundles/>"});
    const Outcome outcome = fetch(https.url("/bundles.xml"));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.error, HasSubstr("certificate"));
    EXPECT_EQ(outcome.body, "");
    // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
    // server has none to record.
    EXPECT_TRUE(https.requests().empty());
}

TEST_F(HttpClientTest, AddressesOtherThanHttpOrHttpsAreRefused) {
    services_test::TempDir dir;
    // The file really exists, so the failure comes from the refusal and not from a missing file.
    services_test::writeBytes(dir.file("secret.txt"), "local file");
    const std::string urls[] = {"file://" + dir.file("secret.txt"),
                                "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const Outcome outcome = fetch(url);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.body, "");
        EXPECT_FALSE(outcome.error.empty());
    }
    // The ftp address uses the port of the running server, so a request sent there in spite of its
    // scheme would show up.
    EXPECT_TRUE(server.requests().empty());
}

// A site on the disk answers as a static server does: sizes, versions and ranges included.
TEST_F(HttpClientTest, FilesInsideTheFileRootAreAnsweredAsAServerWould) {
    services_test::TempDir dir;
    std::filesystem::create_directory(dir.file("site"));
    // The space in the name has to be written as %20 in the address, so the cases also check that
    // the path is decoded.
    services_test::writeBytes(dir.file("site/a b.zip"), "0123456789");
    services_test::writeBytes(dir.file("secret.txt"), "local file");
    client.setFileRoot(dir.file("site"));
    // The expected tag and date are read from the file just written, as they cannot be fixed in
    // advance.
    engine::FileVersion version;
    ASSERT_TRUE(engine::fileVersion(dir.file("site/a b.zip"), version));
    struct Case {
        std::string url, range, ifRange;
        long status;
        bool succeeded;
        std::string body, contentRange, length;
    };
    const std::string site = "file://" + dir.file("site");
    const Case cases[] = {
        {site + "/a%20b.zip", "", "", 200, true, "0123456789", "", "10"},
        {site + "/a%20b.zip", "bytes=4-", version.etag, 206, true, "456789", "bytes 4-9/10", "6"},
        {site + "/a%20b.zip", "bytes=4-", version.lastModified, 206, true, "456789", "bytes 4-9/10",
         "6"},
        {site + "/a%20b.zip", "bytes=4-", "\"another\"", 200, true, "0123456789", "", "10"},
        {site + "/a%20b.zip", "bytes=10-", version.etag, 416, false, "", "bytes */10", ""},
        {site + "/none.zip", "", "", 404, false, "", "", ""},
        {site + "/../secret.txt", "", "", 0, false, "", "", ""},
        {"file://" + dir.file("secret.txt"), "", "", 0, false, "", "", ""},
        {"file://elsewhere.example" + dir.file("site/a%20b.zip"), "", "", 0, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.range + " " + c.ifRange);
        Outcome outcome;
        engine::HttpHeaders answer;
        auto* request = HttpRequest::create();
        request->setUrl(c.url);
        engine::HttpHeaders fields;
        // An empty column means that the field is not sent at all.
        if (!c.range.empty()) fields.add("Range", c.range);
        if (!c.ifRange.empty()) fields.add("If-Range", c.ifRange);
        request->setHeaders(fields);
        request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
            outcome.called = true;
            outcome.succeeded = response->succeeded();
            outcome.status = response->getResponseCode();
            outcome.error = response->getErrorText();
            outcome.body = response->getBodyAsString();
            answer = response->getHeaders();
        });
        client.send(request);
        ASSERT_TRUE(pumpUntil([&] { return outcome.called; }));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.body, c.body);
        // An empty expectation stands for a field that is absent, for which get returns an empty
        // string.
        EXPECT_EQ(answer.get("Content-Range"), c.contentRange);
        EXPECT_EQ(answer.get("Content-Length"), c.length);
        // 404 and 416 are answers and carry no error text; the refusals with status 0 do.
        EXPECT_EQ(outcome.error.empty(), c.status != 0);  // a refusal says why
        // The 416 still names the file's tag, so a caller can tell which version its range did not
        // fit.
        EXPECT_EQ(answer.get("ETag"), c.status == 0 || c.status == 404 ? "" : version.etag);
    }
}

TEST_F(HttpClientTest, TimeLimitsAreWholeSecondsWithAThirtySecondConnectDefault) {
    EXPECT_EQ(client.getConnectTimeout(), 30);
    client.setTimeout(600000);  // a value in milliseconds handed over unchanged stays as is
    EXPECT_EQ(client.getTimeout(), 600000);
    // Negative limits are raised to 0 and not stored as given.
    client.setTimeout(-5);
    EXPECT_EQ(client.getTimeout(), 0);
}

}  // namespace
