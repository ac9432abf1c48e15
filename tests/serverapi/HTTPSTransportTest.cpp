// ctest-label: component
// TLS verification against a loopback HTTPS listener whose certificate comes
// from a certificate authority made for this test run. cpp-httplib's TLS
// server comes with its package's compile definitions (see CMakeLists.txt).

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "platform/http/LinuxHTTPRequest.h"
#include "support/TempHome.h"

namespace {

using ZEV::LinuxHTTPRequest;

// A throwaway CA and a server certificate it signed for IP 127.0.0.1 only.
class TestCertificates {
 public:
  TestCertificates() {
    // Each use in the commands closes the quote opened here, after the file name, so the shell
    // sees one word even when the path holds spaces.
    const std::string d = "'" + dir_.Path() + "/";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // last command reads it.
    std::ofstream(dir_.Sub("ext.cnf")) << "subjectAltName=IP:127.0.0.1\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters: the authority's key and certificate come first, then the server's key and
    // signing request, and the last command needs the files of both.
    const std::string commands[] = {
        "openssl req -x509" + key + " -keyout " + d + "ca.key' -out " + d +
            "ca.crt' -days 1 -subj /CN=tarnwick-test-ca",
        "openssl req" + key + " -keyout " + d + "server.key' -out " + d +
            "server.csr' -subj /CN=127.0.0.1",
        "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.crt' -CAkey " + d +
            "ca.key' -CAcreateserial -out " + d + "server.crt' -days 1 -extfile " + d + "ext.cnf'",
    };
    for (const std::string& command : commands) {
      // Output is discarded, so the thrown text names the command that ended with a nonzero
      // status.
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + command);
      }
    }
  }

  std::string CA() const { return dir_.Sub("ca.crt"); }
  std::string Certificate() const { return dir_.Sub("server.crt"); }
  std::string Key() const { return dir_.Sub("server.key"); }

 private:
  ZEVTest::TempDir dir_;
};

class HTTPSTransportTest : public testing::Test {
 protected:
  // Made once for the suite, because every set costs three runs of openssl; the tests only read
  // the files.
  static void SetUpTestSuite() { certificates_ = new TestCertificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }

  void SetUp() override {
    server_.reset(new ZEVTest::LoopbackServer<httplib::SSLServer>(
        certificates_->Certificate().c_str(), certificates_->Key().c_str()));
    // Sends the Authorization header back, so that a test sees what arrived through the encrypted
    // connection.
    server_->Http().Get("/secure", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("secure " + req.get_header_value("Authorization"), "text/plain");
    });
    server_->Start();
  }

  // The failure code of a send that must not succeed.
  static int RefusedCode(ZEV::IHTTPRequest& request) {
    try {
      request.SendRequest();
    } catch (const ZEV::InternetConnectionFailure&) {
      ADD_FAILURE() << "a refused certificate is no connection failure";
    } catch (const ZEV::InternetException& e) {
      return static_cast<int>(e.GetErrorCode());
    }
    // The handler for a connection failure also ends up here. The 0 returned is CURLE_OK, so the
    // caller's comparison fails too.
    ADD_FAILURE() << "the request went through";
    return 0;
  }

  static TestCertificates* certificates_;
  std::unique_ptr<ZEVTest::LoopbackServer<httplib::SSLServer>> server_;
};

TestCertificates* HTTPSTransportTest::certificates_ = nullptr;

TEST_F(HTTPSTransportTest, TrustedThroughTheCASetting) {
  const auto preferences = ZEV::IPreferences::Instance();
  ASSERT_TRUE(
      preferences->SetSetting(ZEV::kHTTPTrustedCAFileKey, ZEV::UTF8ToWide(certificates_->CA())));
  const auto request = ZEV::IHTTPRequest::CreateRequest(L"GET", server_->Url("/secure", "https"));
  // Deleted before the send, which still succeeds: the setting is taken when the request is
  // created. Later tests find no setting.
  preferences->DeleteSetting(ZEV::kHTTPTrustedCAFileKey);
  request->SetBasicCredentials(L"user", L"password");
  request->SendRequest();
  EXPECT_EQ(200, request->GetHTTPResponseCode());
  // The text after Basic is the base64 form of user:password.
  EXPECT_EQ("secure Basic dXNlcjpwYXNzd29yZA==", ZEVTest::ReadBody(*request));
}

TEST_F(HTTPSTransportTest, RefusedWithoutTheCASetting) {
  const auto request = ZEV::IHTTPRequest::CreateRequest(L"GET", server_->Url("/secure", "https"));
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, RefusedCode(*request));
  // The handshake fails before any HTTP is exchanged, so there is no status to report.
  EXPECT_EQ(0, request->GetHTTPResponseCode());
}

// The CA vouches for the certificate and only the name in the URL differs, so the name check alone
// can refuse it.
TEST_F(HTTPSTransportTest, HostNameIsCheckedEvenWithTheCA) {
  // The certificate names 127.0.0.1 only.
  LinuxHTTPRequest request(L"GET", server_->Url("/secure", "https", "localhost"),
                           ZEV::UTF8ToWide(certificates_->CA()));
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, RefusedCode(request));
}

// An absent file and one that holds no certificate must both fail with the code for a bad CA file,
// which tells a wrong setting from a server that is not trusted.
TEST_F(HTTPSTransportTest, UnreadableCAFileFailsTheRequest) {
  ZEVTest::TempDir dir;
  std::ofstream(dir.Sub("empty.pem")) << "no certificate here\n";
  const std::string files[] = {dir.Sub("missing.pem"), dir.Sub("empty.pem")};
  for (const std::string& file : files) {
    LinuxHTTPRequest request(L"GET", server_->Url("/secure", "https"), ZEV::UTF8ToWide(file));
    EXPECT_EQ(CURLE_SSL_CACERT_BADFILE, RefusedCode(request)) << file;
  }
}

// Connections are kept for later requests, but only for requests that trust
// what the one that opened it trusted.
TEST_F(HTTPSTransportTest, AConnectionTrustedThroughACAIsNotReusedWithoutIt) {
  const std::wstring url = server_->Url("/secure", "https");
  const std::wstring ca = ZEV::UTF8ToWide(certificates_->CA());
  // The second round checks that the two refusals of the first do not spoil the next request with
  // the right CA.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    LinuxHTTPRequest trusted(L"GET", url, ca);
    trusted.SendRequest();
    EXPECT_EQ(200, trusted.GetHTTPResponseCode());
    // Read to the end, so that the connection is free to be kept; with none kept, the refusals
    // below would prove nothing about reuse.
    ZEVTest::ReadBody(trusted);

    LinuxHTTPRequest untrusted(L"GET", url);
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, RefusedCode(untrusted));
    ZEVTest::TempDir dir;
    // Were the kept connection used, the content of this file would not matter and the send would
    // succeed.
    std::ofstream(dir.Sub("other.pem")) << "no certificate here\n";
    LinuxHTTPRequest otherTrust(L"GET", url, ZEV::UTF8ToWide(dir.Sub("other.pem")));
    EXPECT_EQ(CURLE_SSL_CACERT_BADFILE, RefusedCode(otherTrust));
  }
}

}  // namespace
