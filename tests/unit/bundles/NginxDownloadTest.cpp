// Downloads from a real static server: nginx, started by the test on a free port of
// 127.0.0.1 (skipped where nginx is not installed).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "tests/support/TestHttpServer.h"
#include "tests/unit/bundles/BundleTestSupport.h"

extern char** environ;

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;
constexpr const char* kNginx = "/usr/sbin/nginx";

bool canConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class NginxDownloadTest : public SystemTest {
protected:
    void SetUp() override {
        if (!fs::exists(kNginx)) GTEST_SKIP() << "nginx is not installed";
        SystemTest::SetUp();
        site = dir / "site";
        fs::create_directories(site);
        fs::create_directories(dir / "nginx/tmp");
        port = trel_test::TestHttpServer::closedPort();
        const fs::path n = dir / "nginx";
        trel_test::writeFile(n / "nginx.conf",
            "daemon off;\nmaster_process off;\nerror_log " + (n / "error.log").string() + ";\npid " +
            (n / "nginx.pid").string() + ";\nevents { worker_connections 64; }\nhttp {\n  access_log " +
            (n / "access.log").string() + ";\n  client_body_temp_path " + (n / "tmp").string() +
            ";\n  proxy_temp_path " + (n / "tmp").string() + ";\n  fastcgi_temp_path " + (n / "tmp").string() +
            ";\n  uwsgi_temp_path " + (n / "tmp").string() + ";\n  scgi_temp_path " + (n / "tmp").string() +
            ";\n  server { listen 127.0.0.1:" + std::to_string(port) + "; root " + site.string() + "; }\n}\n");
        const std::string prefix = n.string(), config = (n / "nginx.conf").string();
        const char* argv[] = {kNginx, "-p", prefix.c_str(), "-c", config.c_str(), nullptr};
        ASSERT_EQ(::posix_spawn(&nginx, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 500 && !canConnect(port); ++i) ::usleep(10000);
        ASSERT_TRUE(canConnect(port)) << trel_test::readFile(n / "error.log");

        saved = catalogue().bundleAccess;
        const std::string address = "http://127.0.0.1:" + std::to_string(port);
        access = engine::RefPtr<HttpBundleAccess>(new HttpBundleAccess(&catalogue(), address.c_str()));
        access->release();
        catalogue().bundleAccess = access.get();
        catalogue().listener = &listener;
    }
    void TearDown() override {
        if (nginx > 0) {
            ::kill(nginx, SIGTERM);
            int status = 0;
            ::waitpid(nginx, &status, 0);
        }
        if (saved != nullptr) catalogue().bundleAccess = saved;
        catalogue().listener = nullptr;
        if (!dir.empty()) SystemTest::TearDown();
    }

    fs::path site;
    int port = 0;
    pid_t nginx = -1;
    trel_test::RecordingListener listener;
    engine::RefPtr<HttpBundleAccess> access;
    HttpBundleAccess* saved = nullptr;
};

TEST_F(NginxDownloadTest, ManifestAndArchiveComeFromNginxAndAreUnpacked) {
    std::string video(300000, '\0');
    for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 40503u) >> 7);
    trel_test::writeFile(dir / "src/video.mp4", video);
    trel_test::writeFile(dir / "src/games/tuba.xml", std::string(2000, 't'));
    std::string size;
    trel_test::pack(dir / "src", site / "story.zip", trel_test::kPassword, &size);
    trel_test::writeFile(site / "bundles.xml",
                         "<bundles><bundle id=\"STORY\"><file>story.zip</file><type>video</type><serial>4</serial>"
                         "<uncompressedSize>" + size + "</uncompressedSize></bundle></bundles>");

    catalogue().bundleAccess->getManifest();
    ASSERT_TRUE(trel_test::stepUntil([&] { return catalogue().bundles.count("STORY") == 1; }));
    catalogue().downloadBundle("STORY");
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("STORY"); }));

    std::vector<float> progress;
    for (const auto& n : listener.notices)
        if (n.kind == "progress") progress.push_back(n.progress);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(catalogue().haveBundle("STORY"));
    EXPECT_EQ(trel_test::readFile(MediaBundles::bundlePath("STORY") + "/video.mp4"), video);
    EXPECT_FALSE(fs::exists(HttpBundleAccess::bundleFileName("STORY")));
    const std::string log = trel_test::readFile(dir / "nginx/access.log");
    EXPECT_NE(log.find("GET /story.zip?s=4 "), std::string::npos) << log;
}

TEST_F(NginxDownloadTest, NotFoundLeavesNginxsErrorPageInTheTemporaryFile) {
    MediaBundles::BundleInfo b;
    b.id = "GONE";
    b.file = "gone.zip";
    catalogue().bundles["GONE"] = b;
    catalogue().downloadBundle("GONE");
    ASSERT_TRUE(trel_test::stepUntil([&] { return !platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError").empty(); }));
    EXPECT_EQ(platform->eventsOf("quality", "HttpBundleAccess:bundleDownloadError")[0].text.rfind("(GONE) [404] ", 0), 0u);
    EXPECT_NE(trel_test::readFile(HttpBundleAccess::bundleFileName("GONE")).find("404"), std::string::npos);
    EXPECT_FALSE(listener.sawUnpacked("GONE"));
}

}  // namespace
