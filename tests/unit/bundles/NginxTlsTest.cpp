// The content server over HTTPS: nginx with certificates from an authority made by the test
// (openssl), trusted through the extra authority file ("ContentCaFile"). A certificate of that
// authority for 127.0.0.1 is taken; a self-signed one, one for another host name and an
// expired one are refused, each with a quality event that says so.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "Classes/bundles/ContentSignature.h"
#include "Classes/bundles/HttpBundleAccess.h"
#include "Classes/bundles/MediaBundles.h"
#include "engine/net/HttpClient.h"
#include "tests/support/BundleService.h"
#include "tests/unit/bundles/BundleTestSupport.h"
#include "tests/unit/bundles/NginxServer.h"

namespace {

using trel_test::SystemTest;
namespace fs = std::filesystem;

// One certificate to try and the result it must lead to.
struct TlsCase {
    // Ends up in the test's name, where GoogleTest accepts letters, digits and underscores.
    const char* name;
    /// openssl arguments that make "server.pem" from "server.csr" (in the test's folder).
    const char* certificate;
    /// The quality event's text after "[0] "; "" = the manifest and archive arrive.
    const char* refusal;
};
// GoogleTest prints the parameter through this operator; without it the report would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TlsCase& c) {
    return out << c.name;
}

// Signs the server's request with the authority's key and adds the address from ip.ext, the one
// combination that must be accepted.
const char* kFromTheAuthority =
    "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 2 -extfile ip.ext "
    "-out server.pem";

// Each refused row departs from the first in one point that matters: the signer, the name in the
// certificate, or the end date, which "-days -1" puts in the past. The expected texts are compared
// in full, so they depend on the wording of the TLS libraries.
const TlsCase kCases[] = {
    {"CertificateFromTheConfiguredAuthority", kFromTheAuthority, ""},
    {"SelfSignedCertificate",
     "x509 -req -in server.csr -signkey server.key -days 2 -extfile ip.ext -out server.pem",
     "the server's certificate was refused: SSL certificate problem: self-signed certificate"},
    {"CertificateForAnotherHostName",
     "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 2 "
     "-extfile other-host.ext -out server.pem",
     "the server's certificate was refused: SSL: no alternative certificate subject name "
     "matches target host name '127.0.0.1'"},
    {"ExpiredCertificate",
     "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 4 -days -1 -extfile ip.ext "
     "-out server.pem",
     "the server's certificate was refused: SSL certificate problem: certificate has expired"},
};

// Makes an authority, a server key with its request, and the certificate of the current case, all
// in one folder. The test body starts nginx itself, once the site is filled.
class NginxTls : public SystemTest, public ::testing::WithParamInterface<TlsCase> {
protected:
    void SetUp() override {
        if (!trel_test::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
        SystemTest::SetUp();
        tls = dir / "tls";
        fs::create_directories(tls);
        // The client connects to an IP address, so the certificate must name that address as an IP
        // entry; the other file names a DNS host instead.
        trel_test::writeFile(tls / "ip.ext", "subjectAltName=IP:127.0.0.1\n");
        trel_test::writeFile(tls / "other-host.ext", "subjectAltName=DNS:content.example\n");
        // The order is fixed: the case's command reads ca.pem, ca.key and server.csr, which this
        // call and the next one create.
        openssl(
            "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
            "ca.key -out ca.pem -days 2 -subj '/CN=Trel Test Authority' -addext "
            "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        openssl(
            "req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
            "server.key -out server.csr -subj /CN=127.0.0.1");
        openssl(GetParam().certificate);
    }
    void TearDown() override {
        nginx.reset();
        service.reset();
        // The HTTP client is shared by the whole process, so an authority left here would still be
        // trusted in later tests.
        engine::HttpClient::getInstance().setExtraCaFile("");
        if (!dir.empty()) SystemTest::TearDown();
    }
    // Runs in the tls folder, so the arguments can use bare file names. A failed ASSERT here
    // leaves just this function; SetUp goes on, but GoogleTest then does not run the test body.
    void openssl(const std::string& arguments) {
        std::string output;
        ASSERT_EQ(
            trel_test::run("cd " + trel_test::quoted(tls) + " && openssl " + arguments, &output), 0)
            << output;
    }

    fs::path tls;
    std::unique_ptr<trel_test::NginxServer> nginx;
    std::unique_ptr<MediaBundles> service;
    trel_test::RecordingListener listener;
};

TEST_P(NginxTls, OnlyACertificateOfATrustedAuthorityForTheHostIsTaken) {
    trel_test::writeFile(dir / "src/video.mp4", std::string(70000, 'v'));
    std::string size;
    trel_test::pack(dir / "src", dir / "site/story.zip", trel_test::kPassword, &size);
    trel_test::writeFile(dir / "site/bundles.xml",
                         "<bundles><bundle id=\"STORY\"><file>story.zip</file><serial>1</serial>"
                         "<uncompressedSize>" +
                             size + "</uncompressedSize></bundle></bundles>");
    nginx = std::make_unique<trel_test::NginxServer>(
        dir / "site", dir / "nginx", "",
        trel_test::NginxServer::Tls{tls / "server.pem", tls / "server.key"});
    ASSERT_TRUE(nginx->ok()) << nginx->errorLog();
    ASSERT_EQ(nginx->url().rfind("https://127.0.0.1:", 0), 0u);
    service = trel_test::newBundles(nginx->url(), "");
    service->setListener(&listener);
    // Must come after newBundles: creating a service sets the client's extra authority from the
    // configuration, which would overwrite this path.
    engine::HttpClient::getInstance().setExtraCaFile((tls / "ca.pem").string());

    service->serverAccess().getManifest();
    // Asks the platform afresh at each call, so the wait below sees events that arrive meanwhile.
    const auto errors = [&] {
        return platform->eventsOf("quality", "HttpBundleAccess:manifestDownloadError");
    };
    // Waits for either outcome, so an unexpected refusal or acceptance ends the wait at once and
    // fails in the checks that follow.
    ASSERT_TRUE(trel_test::stepUntil(
        [&] { return !errors().empty() || service->catalogue().count("STORY") == 1; }));
    if (*GetParam().refusal != '\0') {
        ASSERT_EQ(errors().size(), 1u);
        // The status is 0 because the handshake failed before there was an HTTP answer.
        EXPECT_EQ(errors()[0].text, std::string("[0] ") + GetParam().refusal);
        EXPECT_TRUE(service->catalogue().empty());
        // The server must not even have seen the request: the connection ends before the path is
        // sent.
        EXPECT_EQ(nginx->accessLog().find("GET /bundles.xml"), std::string::npos);
        return;
    }
    EXPECT_TRUE(errors().empty());
    service->downloadBundle("STORY");
    ASSERT_TRUE(trel_test::stepUntil([&] { return listener.sawUnpacked("STORY"); }));
    EXPECT_TRUE(service->catalogue().isUnpacked("STORY"));
    EXPECT_NE(nginx->accessLog().find("GET /story.zip?s=1 "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Certificates, NginxTls, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

using ContentCaFile = SystemTest;

TEST_F(ContentCaFile, TheSettingBecomesTheClientsExtraAuthority) {
    // A value that differs from the setting, so the empty result below can come only from the
    // creation of the service.
    engine::HttpClient::getInstance().setExtraCaFile("/somewhere/ca.pem");
    auto service = trel_test::newBundles("https://127.0.0.1:9", "");
    EXPECT_EQ(engine::HttpClient::getInstance().getExtraCaFile(), "");  // "ContentCaFile" is ""
}

}  // namespace
