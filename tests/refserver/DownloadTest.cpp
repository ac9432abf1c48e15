// ctest-label: component
// Ranged downloads and resuming after a broken answer.

#include <gtest/gtest.h>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

// Serves one 200000-byte file from an in-process server and checks which bytes, status and
// Content-Range header come back for different Range headers. Each test starts with a fresh
// server, a signed-in client and an uploaded file, whose content stays in memory as the yardstick
// for the answers. Faults are added on the server object, while the requests they strike go over
// HTTP through the client. Plain reads go to revision 1 of the file, the one its first upload
// made.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
    // The extra shift every 997 bytes breaks the 26-letter cycle, so a long body served from an
    // offset that is 26 bytes off still differs. For example, byte 997 is 'a' + 9 + 1 = 'k', where
    // the plain cycle would give 'j'.
    for (std::size_t i = 0; i < 200000; ++i) {
      content_ += static_cast<char>('a' + i % 26 + (i / 997) % 3);
    }
    fileId_ = UploadNewFile(*client_, "0", "data.bin", content_).get<std::string>("<xmlattr>.id");
    path_ = "/files/" + fileId_ + "/revisions/1/data";
  }

  // Asks for everything from the given byte to the end: 1000 sends "bytes=1000-". The result is
  // returned unchecked, so a caller must test it before reading the status.
  httplib::Result Range(std::uint64_t from) {
    return client_->Get(path_, "", {{"Range", "bytes=" + std::to_string(from) + "-"}});
  }

  // Declared before the client, which is built on a reference to it: members are destroyed in
  // reverse order, so the client goes first.
  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
  std::string content_;
  std::string fileId_;
  std::string path_;
};

TEST_F(DownloadTest, RangesAnswer206WithContentRange) {
  const std::string total = std::to_string(content_.size());
  struct Case {
    std::uint64_t from;
    int status;
    std::string contentRange;
    std::size_t bodySize;
  };
  // The last position in Content-Range is inclusive, so a start at 1000 ends at 199999 and carries
  // 199000 bytes. A start equal to the size still gets 206, so resuming a download that is already
  // complete is not an error; one byte further gets 416.
  const std::vector<Case> cases = {
      {0, 206, "bytes 0-199999/" + total, 200000},
      {1000, 206, "bytes 1000-199999/" + total, 199000},
      {199999, 206, "bytes 199999-199999/" + total, 1},
      {200000, 206, "bytes */" + total, 0},  // nothing left: empty body
      {200001, 416, "bytes */" + total, 0},  // past the end
  };
  for (const Case& c : cases) {
    auto result = Range(c.from);
    ASSERT_TRUE(result) << c.from;
    EXPECT_EQ(result->status, c.status) << c.from;
    EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << c.from;
    // Only for a 206 is the body compared: substr(200000) is a valid empty string, but
    // substr(200001) would throw std::out_of_range.
    if (c.status == 206) {
      EXPECT_EQ(result->body, content_.substr(c.from)) << c.from;
    }
  }
  auto whole = client_->Get(path_);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, content_);

  // Both ends count, so 10-19 is ten bytes.
  auto closed = client_->Get(path_, "", {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 206);
  EXPECT_EQ(closed->body, content_.substr(10, 10));
}

TEST_F(DownloadTest, BrokenDownloadResumesFromWhatArrived) {
  // Cuts the connection after 70000 body bytes. The count of 1 leaves the follow-up request below
  // untouched.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Drop("/files/", 70000, 1, "GET"));

  std::string received;
  // Uses the raw HTTP client with a receiver, so that the bytes that arrived before the break are
  // kept although the call itself fails. Token and signature must then be set by hand; the
  // signature covers the method and the path without the "/zqi" prefix.
  auto broken =
      client_->Http().Get("/zqi" + path_,
                          httplib::Headers{{"X-Auth-Token", client_->Token()},
                                           {"Range", "bytes=0-"},
                                           {"X-Zqi-Signature", client_->Sign("GET" + path_)}},
                          [&](const char* data, std::size_t length) {
                            received.append(data, length);
                            return true;
                          });
  EXPECT_FALSE(broken);  // the connection went down mid-body
  ASSERT_EQ(received.size(), 70000u);

  // Continues at byte 70000, the count of bytes already held, so the two parts must join without
  // gap or overlap.
  auto rest = Range(received.size());
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->status, 206);
  EXPECT_EQ(received + rest->body, content_);
}

TEST_F(DownloadTest, CorruptFaultInvertsTheBytesOfTheNextDownloadsOnly) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = ZEVRef::FaultInjector::Kind::kCorrupt;
  rule.pathPrefix = "/files/";
  rule.method = "GET";
  rule.count = 1;
  server_->Faults().Add(rule);

  auto corrupt = Range(1000);
  ASSERT_TRUE(corrupt);
  EXPECT_EQ(corrupt->status, 206);
  std::string expected = content_.substr(1000);
  // The fault flips every bit of each body byte, so 'a' (0x61) arrives as 0x9E. Length and status
  // stay right, which means that only a look at the content can reveal it.
  for (char& c : expected) {
    c = static_cast<char>(~c);
  }
  EXPECT_EQ(corrupt->body, expected);

  // The single strike is used up, so the same file now arrives intact.
  auto whole = client_->Get(path_);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, content_);
}

TEST_F(DownloadTest, UnknownFilesRevisionsAndBadRangesAreRefused) {
  for (const std::string& path : std::vector<std::string>{
           "/files/NoSuchFile/revisions/1/data", "/files/" + fileId_ + "/revisions/2/data",
           "/files/" + fileId_ + "/revisions/x/data"}) {
    auto result = client_->Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404) << path;
  }
  // In turn: an end before the start, an unknown unit, a start that is no number, and neither
  // start nor end. Any 4xx will do here.
  for (const std::string range : {"bytes=5-2", "items=0-", "bytes=a-", "bytes=-"}) {
    auto result = client_->Get(path_, "", {{"Range", range}});
    ASSERT_TRUE(result);
    EXPECT_GE(result->status, 400) << range;
    EXPECT_LT(result->status, 500) << range;
  }
}

TEST_F(DownloadTest, SuffixRangesServeTheLastBytes) {
  const std::string total = std::to_string(content_.size());
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  // A suffix range counts from the end: -5 starts at 200000 - 5 = 199995. A suffix longer than the
  // file is cut to the whole file, while a suffix of zero bytes selects nothing and is refused.
  const std::vector<Case> cases = {
      {"bytes=-5", 206, "bytes 199995-199999/" + total, content_.substr(199995)},
      {"bytes=-200000", 206, "bytes 0-199999/" + total, content_},
      {"bytes=-999999", 206, "bytes 0-199999/" + total, content_},  // more than there is: all
      {"bytes=-0", 416, "bytes */" + total, ""},
  };
  for (const Case& c : cases) {
    auto result = client_->Get(path_, "", {{"Range", c.range}});
    ASSERT_TRUE(result) << c.range;
    EXPECT_EQ(result->status, c.status) << c.range;
    EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(result->body, c.body) << c.range;
    } else {
      // The refusal is a whole error document, not a piece of one.
      EXPECT_EQ(ParseXml(result->body).get<int>("errorResponse.errorCode", 0), 16030) << c.range;
    }
  }
}

TEST_F(DownloadTest, RangeIsIgnoredOutsideDownloads) {
  // Nothing below changes the workspace, so this one answer can be compared with every later one.
  const std::string whole = client_->Get("/workspace")->body;
  // "bytes=-0" would be a 416 on a download; here it must make no difference, either to a normal
  // answer or to an error document.
  for (const std::string range : {"bytes=0-9", "bytes=-10", "bytes=-0", "bytes=5-"}) {
    auto snapshot = client_->Get("/workspace", "", {{"Range", range}});
    ASSERT_TRUE(snapshot) << range;
    EXPECT_EQ(snapshot->status, 200) << range;
    EXPECT_EQ(snapshot->body, whole) << range;
    auto refused = client_->Get("/folders/NoSuchFolder/contents", "", {{"Range", range}});
    ASSERT_TRUE(refused) << range;
    EXPECT_EQ(refused->status, 404) << range;
    EXPECT_EQ(ParseXml(refused->body).get<int>("errorResponse.errorCode", 0), 16002) << range;
  }
}

}  // namespace
