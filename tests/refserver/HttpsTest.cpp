// ctest-label: component
// HTTPS with a certificate from a throwaway certificate authority.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVRefTest;

// Makes ca.crt, and server.crt/server.key for 127.0.0.1 signed by it, in `dir`.
bool MakeCertificates(const std::string& dir) {
  // The address has to stand in the certificate's subjectAltName, because a client that verifies
  // the host looks up an IP address there. The last command reads this file through -extfile,
  // since the signing request itself carries just a subject.
  std::ofstream(dir + "/san.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  const std::string quiet = " >/dev/null 2>&1";
  const std::string commands[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/ca.key -out " + dir +
          "/ca.crt -days 1 -subj /CN=test-ca",
      "openssl req -newkey rsa:2048 -nodes -keyout " + dir + "/server.key -out " + dir +
          "/server.csr -subj /CN=127.0.0.1",
      "openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.crt -CAkey " + dir +
          "/ca.key -CAcreateserial -out " + dir + "/server.crt -days 1 -extfile " + dir +
          "/san.cnf",
  };
  for (const std::string& command : commands) {
    // The commands depend on their order: the authority's key and certificate sign the server's
    // request, so each needs files from the step before. A non-zero status, as when openssl is not
    // installed, ends the run early and makes the test fail at its ASSERT.
    if (std::system((command + quiet).c_str()) != 0) {
      return false;
    }
  }
  return true;
}

TEST(HttpsTest, ServesTheApiAndTheTransferHostOverTls) {
  ZEVTest::TempDir dir;
  ASSERT_TRUE(MakeCertificates(dir.Path()));
  ZEVRef::RefServerOptions options;
  options.users = {{"ann@example.com", "pw"}};
  options.certFile = dir.Sub("server.crt");
  options.keyFile = dir.Sub("server.key");
  ZEVRef::RefServer server(options);
  server.Start();
  ASSERT_EQ(server.BaseUrl().compare(0, 8, "https://"), 0);

  TestClient client(server, dir.Sub("ca.crt"));
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw").empty());
  // This upload is opened just to look at the address the server hands out; its three bytes are
  // not sent. UploadNewFile below makes a complete upload of its own.
  const UploadSlot slot = StartUpload(client, "0", "tls.txt", 3);
  EXPECT_EQ(slot.uploadUrl.compare(0, 8, "https://"), 0);
  const Tree file = UploadNewFile(client, "0", "secure.txt", "tls");
  EXPECT_EQ(file.get<std::string>("md5", ""), Md5Of("tls"));

  // A client that does not trust the authority gets no answer at all.
  httplib::Client stranger(server.BaseUrl());
  stranger.set_ca_cert_path(dir.Sub("server.crt"));  // not the authority
  stranger.enable_server_certificate_verification(true);
  // A result without a response converts to false, so this passes when the handshake fails,
  // whereas an HTTP error status would still count as an answer.
  EXPECT_FALSE(stranger.Get("/zqi/system/links"));
}

TEST(HttpsTest, UnusableCertificateStopsTheStart) {
  ZEVTest::TempDir dir;
  std::ofstream(dir.Sub("bad.pem")) << "not a certificate";
  ZEVRef::RefServerOptions options;
  options.certFile = dir.Sub("bad.pem");
  options.keyFile = dir.Sub("bad.pem");
  // The constructor stands outside EXPECT_THROW, so the exception has to come from Start(), where
  // the certificate is loaded.
  ZEVRef::RefServer server(options);
  EXPECT_THROW(server.Start(), std::runtime_error);
}

}  // namespace
