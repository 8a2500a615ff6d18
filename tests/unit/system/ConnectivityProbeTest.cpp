// The background probe behind DesktopPlatform::isConnected: reading never waits for a check,
// the first answer is there when start() returns, and the answer follows the server.
#include "Classes/platform/desktop/ConnectivityProbe.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/TestHttpServer.h"

namespace {

using namespace std::chrono_literals;

/// Polls `done` (real time, at most 10 s).
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

/// A listener on 127.0.0.1 whose queue is full: a new connection's handshake is never
/// answered, so a check against it takes its whole time limit.
class SilentListener {
public:
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        // Fill the queue (it holds one more than the backlog) so later handshakes go unanswered.
        for (int i = 0; i < 2; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(client);
        }
        std::this_thread::sleep_for(50ms);
    }
    ~SilentListener() {
        for (int client : fillers) ::close(client);
        ::close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    int port = 0;

private:
    int fd = -1;
    std::vector<int> fillers;
};

TEST(ConnectivityProbe, FirstAnswerIsReadyWhenStartReturns) {
    trel_test::TestHttpServer server;
    ConnectivityProbe probe;
    probe.start(server.url("/site"), 10s);
    EXPECT_EQ(probe.checksDone(), 1);
    EXPECT_TRUE(probe.isConnected());

    probe.start("http://127.0.0.1:" + std::to_string(trel_test::TestHttpServer::closedPort()) + "/", 10s);
    EXPECT_EQ(probe.checksDone(), 1);
    EXPECT_FALSE(probe.isConnected());
}

/// A probe started (without waiting) against a SilentListener: its first check is under way.
class ProbeOfASilentServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(silent.port, 0);
        probe.start(silent.url(), 0ms);
    }
    SilentListener silent;
    ConnectivityProbe probe;
};

TEST_F(ProbeOfASilentServer, ReadingDoesNotWaitForACheckUnderWay) {
    // The check takes its 400 ms; the answer meanwhile is the one the probe has: none yet.
    EXPECT_FALSE(probe.isConnected());
    EXPECT_EQ(probe.checksDone(), 0) << "isConnected waited for the check";
    ASSERT_TRUE(eventually([&] { return probe.checksDone() == 1; }));
    EXPECT_FALSE(probe.isConnected());
}

TEST_F(ProbeOfASilentServer, StopEndsACheckUnderWayAndForgetsTheAnswer) {
    probe.stop();  // joins: the check notices within one slice
    EXPECT_FALSE(probe.isConnected());

    trel_test::TestHttpServer server;
    probe.start(server.url("/"), 10s);
    EXPECT_TRUE(probe.isConnected());
    probe.stop();
    EXPECT_FALSE(probe.isConnected());
}

TEST(ConnectivityProbe, AnAnswerOlderThanTheIntervalIsCheckedAgain) {
    auto server = std::make_unique<trel_test::TestHttpServer>();
    ConnectivityProbe probe;
    probe.start(server->url("/"), 10s);
    ASSERT_TRUE(probe.isConnected());
    server.reset();  // the port is closed now: connecting is refused
    EXPECT_TRUE(probe.isConnected()) << "a fresh answer is kept";
    EXPECT_EQ(probe.checksDone(), 1);
    std::this_thread::sleep_for(ConnectivityProbe::REFRESH_INTERVAL + 100ms);
    EXPECT_TRUE(probe.isConnected()) << "the kept answer comes at once, a new check starts";
    ASSERT_TRUE(eventually([&] { return probe.checksDone() == 2; }));
    EXPECT_FALSE(probe.isConnected());
}

TEST(ConnectivityProbe, AddressesOfOtherFormsAreNeverReachable) {
    ConnectivityProbe probe;
    for (const char* address : {"", "not an address", "ftp://127.0.0.1/", "http://", "http://[::1/"}) {
        probe.start(address, 10s);
        EXPECT_FALSE(probe.isConnected()) << address;
        EXPECT_EQ(probe.checksDone(), 0) << address;
    }
}

// A site on the disk is there exactly when its folder is, answered at once.
TEST(ConnectivityProbe, AFileSiteIsReachableWhenItsFolderExists) {
    ConnectivityProbe probe;
    const std::string folder = std::filesystem::temp_directory_path().string();
    probe.start("file://" + folder, 0s);
    EXPECT_TRUE(probe.isConnected());
    probe.start("file://" + folder + "/no-such-site-of-trel", 0s);
    EXPECT_FALSE(probe.isConnected());
    probe.stop();
    EXPECT_FALSE(probe.isConnected());
}

}  // namespace
