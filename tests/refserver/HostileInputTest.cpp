// ctest-label: component
// Hostile input gets a 4xx answer and changes nothing.

#include <gtest/gtest.h>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

// Sends malformed or contradictory requests and checks that each is refused with a 4xx while the
// workspace or the upload stays as it was. Most requests go through one helper, which compares the
// workspace's revision and usage before and after the call. Upload bodies are checked against the
// upload's own status instead, and sign-in documents by their status code alone. The tests also
// send valid input close to the refused kind, so that a server that refused everything would fail.
class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    // The only account the SAML sign-in test can use; its assertion text is what the server
    // compares with.
    options.samlUsers = {{"sso@example.com", "assertion-1"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
    folder_ = client_->SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "F"}}))
                  .get<std::string>("folder.<xmlattr>.id");
    fileId_ = UploadNewFile(*client_, folder_, "f.txt", "abc").get<std::string>("<xmlattr>.id");
  }

  // Joins revision and usage into one string, so that a change to either one breaks the
  // comparison.
  std::string State() {
    const Tree workspace = client_->GetXml("/workspace");
    return workspace.get<std::string>("workspace.<xmlattr>.revision", "") + "/" +
           workspace.get<std::string>("workspace.currentUsage", "");
  }

  // Sends one request and expects a 4xx with the state unchanged; a 5xx fails too, since bad input
  // must not end as a server error. A failed ASSERT leaves only this helper, so the calling test
  // goes on with its next case.
  void ExpectRefused(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& what) {
    const std::string before = State();
    auto result = client_->Send(method, path, body);
    ASSERT_TRUE(result) << what;
    EXPECT_GE(result->status, 400) << what << "\n" << result->body;
    EXPECT_LT(result->status, 500) << what << "\n" << result->body;
    EXPECT_EQ(State(), before) << what;
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
  std::string folder_;
  std::string fileId_;
};

// Callers paste these into a form body as they are; encoding them again would turn "%2F" into
// "%252F" and test a harmless name. "%E2%82" is the start of a three-byte character whose last
// byte is missing, and 0xFF occurs nowhere in UTF-8. The list is a static local, so the returned
// reference stays valid.
const std::vector<std::pair<std::string, std::string>>& BadNames() {
  // Raw form values (already percent-encoded where they must be).
  static const std::vector<std::pair<std::string, std::string>> names = {
      {"slash", "a%2Fb"},
      {"dot dot", ".."},
      {"dot", "."},
      {"empty", ""},
      {"NUL", "a%00b"},
      {"control", "a%01b"},
      {"newline", "a%0Ab"},
      {"invalid UTF-8", "%FF%FEname"},
      {"overlong", std::string(300, 'n')},
      {"truncated UTF-8", "abc%E2%82"},
  };
  return names;
}

TEST_F(HostileInputTest, BadNamesAreRefusedEverywhere) {
  // Runs each name through four entry points: creating a folder, renaming a folder, renaming a
  // file and opening an upload, so a check missing in just one of them shows.
  for (const auto& [what, name] : BadNames()) {
    ExpectRefused("POST", "/folders/", "parentid=0&name=" + name, "new folder: " + what);
    ExpectRefused("PUT", "/folders/" + folder_, "name=" + name, "folder rename: " + what);
    ExpectRefused("PUT", "/files/" + fileId_, "name=" + name, "file rename: " + what);
    ExpectRefused("POST", "/files/data", "name=" + name + "&size=1&folderId=0",
                  "upload slot: " + what);
  }
  // Lengths count characters, not bytes: 255 two-byte letters pass.
  std::string accented;
  // Each "%C3%A9" decodes to one letter of two bytes, so the name has 255 characters but 510
  // bytes; a limit counted in bytes would refuse it.
  for (int i = 0; i < 255; ++i) {
    accented += "%C3%A9";
  }
  // Sent directly and not through the helper, since this request succeeds and does change the
  // workspace.
  auto accepted = client_->Send("POST", "/folders/", "parentid=0&name=" + accented);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
}

TEST_F(HostileInputTest, BadSizesAndArgumentsAreRefused) {
  // Several of these would slip past a lenient parser: strtoull in base 10 reads "1e3" as 1,
  // "0x10" as 0, skips the blank in " 5" and wraps "-5" to a huge number. The last two are 2^64
  // and 2^63, one past the largest unsigned and signed 64-bit values.
  for (const std::string size : {"-5", "99999999999999999999999", "1e3", "", " 5", "0x10",
                                 "18446744073709551616", "9223372036854775808"}) {
    ExpectRefused("POST", "/files/data", "name=x&folderId=0&size=" + size, "size " + size);
  }
  ExpectRefused("POST", "/files/data", "name=x&folderId=0", "no size");
  // "%zz" has no hex digits and "%4" below has only one; both must be refused and not taken
  // literally.
  ExpectRefused("POST", "/folders/", "parentid=0&name=%zz", "bad percent");
  ExpectRefused("POST", "/folders/", "parentid=0&name=abc%4", "short percent");
  ExpectRefused("POST", "/folders/", "parentid=NoSuchParent&name=x", "unknown parent");
  // The id exists but belongs to a file, so a mere existence check would not be enough; deleting a
  // folder's id as a file tests the opposite mix-up.
  ExpectRefused("PUT", "/folders/" + folder_ + "/parent", "parentid=" + fileId_, "file as parent");
  ExpectRefused("PUT", "/folders/" + folder_, "", "nothing to change");
  ExpectRefused("PUT", "/folders/" + folder_, "requiresLogin=maybe", "bad flag");
  ExpectRefused("DELETE", "/files/" + folder_, "", "folder deleted as file");
  // The slashes are encoded, so the text arrives as a single path segment and becomes a path only
  // once decoded.
  ExpectRefused("GET", "/folders/..%2F..%2Fetc/contents", "", "traversal in id");
  ExpectRefused("POST", "/files/",
                Form({{"parentid", "0"},
                      {"name", "x"},
                      {"size", "1"},
                      {"md5", "00"},
                      {"externalId", "NoSuchBatch"}}),
                "finalise unknown batch");
}

TEST_F(HostileInputTest, MalformedSignInDocumentsAreRefused) {
  // Signing in must work without a token, so the one from SetUp is dropped first.
  client_->SetToken("");
  // The cases are plain text, unclosed tags, a missing samlData element, a document that declares
  // its own entity, 71680 bytes of '<', and 9000 open tags. The nested one is only 27000 bytes
  // long, so its depth is what stands out, not its size.
  for (const std::string& body : std::vector<std::string>{
           std::string("not xml at all"), std::string("<loginSamlInput><email>"),
           std::string("<loginSamlInput><email>sso@example.com</email></loginSamlInput>"),
           std::string("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>"),
           std::string(70 * 1024, '<'),
           // Nesting that a recursive parser would follow until the stack runs out.
           [] {
             std::string deep;
             for (int i = 0; i < 9000; ++i) {
               deep += "<a>";
             }
             return deep;
           }()}) {
    auto result = client_->Send("POST", "/users/login-saml", body);
    ASSERT_TRUE(result);
    // Prints just the first 60 characters, as some bodies are tens of thousands of bytes long.
    EXPECT_EQ(result->status, 400) << body.substr(0, 60);
  }
  const std::string good =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA["
      "sso@example.com]]></email><samlData><![CDATA[assertion-1]]></samlData></loginSamlInput>";
  auto accepted = client_->Send("POST", "/users/login-saml", good);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
  EXPECT_FALSE(
      ParseXml(accepted->body).get<std::string>("authenticationResponse.authToken", "").empty());
  // Same document with another assertion of the same length, 11 characters. It is well formed, so
  // the answer is 401 and not the 400 given above.
  std::string wrong = good;
  wrong.replace(wrong.find("assertion-1"), 11, "assertion-2");
  auto refused = client_->Send("POST", "/users/login-saml", wrong);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
}

TEST_F(HostileInputTest, MalformedUploadBodiesChangeNothing) {
  const UploadSlot slot = StartUpload(*client_, "0", "u.bin", 10);
  // Half of the ten bytes go in first, so that the bad requests have a partly filled upload to
  // spoil.
  EXPECT_EQ(PostBytes(*client_, slot, 0, "12345", "u.bin"), "incomplete");
  const auto before = QueryStatus(*client_, slot);
  ASSERT_EQ(before.second, 5u);
  const std::string boundary = "XyZ";
  struct Case {
    std::string what, body, type, query;
  };
  // Offset 5 is where the upload stands and "67" would fit, so a case built from them is refused
  // only for the fault it is named after. In "too many bytes", 5 + 10 = 15 exceeds the announced
  // size of 10.
  const std::vector<Case> cases = {
      {"not multipart", "raw bytes", "application/octet-stream", "?offset=5"},
      {"garbage", "garbage without boundaries", "multipart/form-data; boundary=XyZ", "?offset=5"},
      {"no boundary parameter", MultipartBody(boundary, slot.batchId, "u", "67"),
       "multipart/form-data", "?offset=5"},
      {"other batch", MultipartBody(boundary, "SomeOtherBatch", "u", "67"),
       "multipart/form-data; boundary=XyZ", "?offset=5"},
      {"too many bytes", MultipartBody(boundary, slot.batchId, "u", "6789012345"),
       "multipart/form-data; boundary=XyZ", "?offset=5"},
      {"no offset", MultipartBody(boundary, slot.batchId, "u", "67"),
       "multipart/form-data; boundary=XyZ", ""},
      {"negative offset", MultipartBody(boundary, slot.batchId, "u", "67"),
       "multipart/form-data; boundary=XyZ", "?offset=-5"},
  };
  for (const Case& c : cases) {
    auto result = client_->Absolute("POST", slot.uploadUrl + c.query, c.body, c.type);
    ASSERT_TRUE(result) << c.what;
    EXPECT_GE(result->status, 400) << c.what << "\n" << result->body;
    EXPECT_LT(result->status, 500) << c.what;
    // Compares both the reported state and the byte count, so a refused body that was stored in
    // part would show.
    EXPECT_EQ(QueryStatus(*client_, slot), before) << c.what;
  }
  // The unknown batch id is the same in the URL and in the body, so the 404 does not come from a
  // mismatch between the two.
  auto unknown = client_->Absolute(
      "POST", server_->BaseUrl() + "/xmlupload/rest/v1/NoSuchBatch?offset=0",
      MultipartBody(boundary, "NoSuchBatch", "u", "1"), "multipart/form-data; boundary=XyZ");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  // The missing five bytes still complete the upload at 5 + 5 = 10, which shows that none of the
  // refused requests damaged it.
  EXPECT_EQ(PostBytes(*client_, slot, 5, "67890"), "successful");
}

}  // namespace
