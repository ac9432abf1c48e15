// ctest-label: component
// Uploads: the slot, the transfer host's status words, resuming after a broken POST, and the
// finalisation checks of new and updated files.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

// Sends a multipart POST with libcurl whose body stops after `stopAfter` bytes of the file part:
// the read callback waits until released, then aborts, so the connection breaks mid-body.
class BrokenPost {
 public:
  // Prepares the whole multipart body up front and works out where to cut it, so that Run only has
  // to send.
  BrokenPost(const UploadSlot& slot, const std::string& bytes, std::size_t stopAfter) {
    const std::string boundary = "---------------------------5A3B9C01I64u";
    body_ = MultipartBody(boundary, slot.batchId, "big.bin", bytes);
    // The search text is 16 characters long, so adding 16 gives the first byte of the file. If it
    // is found at 300, the file starts at 316, and a stopAfter of 1000 cuts at 1316.
    const std::size_t fileStart = body_.find("octet-stream\r\n\r\n") + 16;
    cut_ = fileStart + stopAfter;
    url_ = slot.uploadUrl + "?offset=0";
    contentType_ = "Content-Type: multipart/form-data; boundary=" + boundary;
  }

  // Blocks until the transfer ends, so a test that wants to watch the half-sent state calls it on
  // another thread.
  void Run() {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, contentType_.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Announces the full length although the body stops at cut_, so the server goes on waiting for
    // the rest.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &BrokenPost::Read);
    // libcurl takes a plain function, so the object travels as the data pointer and Read turns it
    // back into a BrokenPost.
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    // Longer than the ten seconds that Next may wait, so the abort and not this timeout normally
    // ends the transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    result_ = curl_easy_perform(curl);
    // libcurl does not copy the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }

  void Release() {
    // The flag changes under the lock, so the change cannot fall unnoticed between the waiter's
    // check and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    condition_.notify_all();
  }

  // Read without a lock, so call it only after the thread that executed Run has been joined.
  CURLcode Result() const { return result_; }

 private:
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    return static_cast<BrokenPost*>(self)->Next(buffer, size * count);
  }

  size_t Next(char* buffer, size_t room) {
    // All bytes up to the cut have been handed over. Blocking inside the callback keeps the
    // connection open, which is what lets a test see the upload as running.
    if (sent_ >= cut_) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate also covers a Release that came before the wait began. The limit keeps a
      // test that never releases from hanging.
      condition_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      // Makes curl_easy_perform fail and drop the connection instead of ending the body in an
      // orderly way.
      return CURL_READFUNC_ABORT;
    }
    // Never hands out a byte past the cut, even when libcurl offers more room. Since sent_ is
    // below cut_ here, the count is not zero, which libcurl would take as the end of the body.
    const size_t count = std::min(room, cut_ - sent_);
    std::copy(body_.data() + sent_, body_.data() + sent_ + count, buffer);
    sent_ += count;
    return count;
  }

  std::string body_;
  std::string url_;
  std::string contentType_;
  std::size_t cut_ = 0;
  std::size_t sent_ = 0;
  // Guards released_ alone. The position in the body is used only by the thread that sends.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool released_ = false;
  CURLcode result_ = CURLE_OK;
};

// Gives each test its own server and a signed-in client, with the steps around an upload that
// several tests share: waiting for a status, finalising and downloading.
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  // Waits until the status word is no longer "living".
  std::pair<std::string, std::uint64_t> SettledStatus(const UploadSlot& slot) {
    auto status = QueryStatus(*client_, slot);
    // After ten seconds the last status is returned even if it is still "living", so the caller's
    // comparison fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (status.first == "living" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      status = QueryStatus(*client_, slot);
    }
    return status;
  }

  // Turns uploaded bytes into a file in the root folder. The batch id in externalId ties the
  // request to the slot. The raw result is returned because tests also check refusals.
  httplib::Result Finalize(const UploadSlot& slot, const std::string& name, std::size_t size,
                           const std::string& md5) {
    return client_->Send("POST", "/files/",
                         Form({{"parentid", "0"},
                               {"name", name},
                               {"size", std::to_string(size)},
                               {"md5", md5},
                               {"externalId", slot.batchId}}));
  }

  std::string Download(const std::string& id, const std::string& revision) {
    auto result = client_->Get("/files/" + id + "/revisions/" + revision + "/data");
    EXPECT_TRUE(result);
    return result ? result->body : std::string();
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

// Makes repeatable bytes in which a piece put at a wrong offset is likely to show. The i / 7 term
// stretches the pattern from 256 to 896 bytes before it repeats. For i = 7 the sum is 917 + 1 =
// 918, and its low byte is 150.
std::string Content(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  }
  return bytes;
}

TEST_F(UploadTest, InterruptedUploadResumesFromTheReportedSizeAndFinalises) {
  const std::string bytes = Content(256 * 1024);
  const UploadSlot slot = StartUpload(*client_, "0", "big.bin", bytes.size());
  EXPECT_EQ(QueryStatus(*client_, slot), std::make_pair(std::string("init"), std::uint64_t{0}));

  BrokenPost post(slot, bytes, bytes.size() / 2);
  // On its own thread, because the POST hangs until Release while this one questions the server.
  std::thread sender([&] { post.Run(); });
  // While the POST hangs half-way, the host reports it as running.
  std::string word;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (word != "living" && std::chrono::steady_clock::now() < deadline) {
    word = QueryStatus(*client_, slot).first;
  }
  EXPECT_EQ(word, "living");
  // A second POST while one runs is refused.
  EXPECT_EQ(PostBytes(*client_, slot, 0, bytes), "failed");
  // Only now may the connection break. An earlier release would end the "living" state that the
  // checks above depend on.
  post.Release();
  // Joining first makes the result final and visible to this thread.
  sender.join();
  EXPECT_NE(post.Result(), CURLE_OK);

  const auto [status, size] = SettledStatus(slot);
  EXPECT_EQ(status, "resumable");
  ASSERT_GT(size, 0u);
  // The sender passed on half of the file, 131072 bytes, but not all of it need have arrived. The
  // test therefore resumes from the reported size and not from the half it sent.
  ASSERT_LE(size, bytes.size() / 2);

  // Only the reported size is a valid offset.
  EXPECT_EQ(PostBytes(*client_, slot, size + 1, bytes.substr(size + 1)), "failed");
  EXPECT_EQ(PostBytes(*client_, slot, size, bytes.substr(size)), "successful");

  // A refused finalisation must leave the batch usable: the wrong checksum and the wrong size come
  // first, and the correct request below still succeeds with the same slot.
  auto wrongMd5 = Finalize(slot, "big.bin", bytes.size(), Md5Of("something else"));
  ASSERT_TRUE(wrongMd5);
  EXPECT_EQ(wrongMd5->status, 400);
  auto wrongSize = Finalize(slot, "big.bin", bytes.size() - 1, Md5Of(bytes));
  ASSERT_TRUE(wrongSize);
  EXPECT_EQ(wrongSize->status, 400);

  auto finished = Finalize(slot, "big.bin", bytes.size(), Md5Of(bytes));
  ASSERT_TRUE(finished);
  ASSERT_EQ(finished->status, 200) << finished->body;
  const Tree file = ParseXml(finished->body).get_child("file");
  EXPECT_EQ(file.get<std::string>("md5"), Md5Of(bytes));
  // Comparing the whole content shows that the two parts were joined without a gap or an overlap.
  EXPECT_EQ(Download(file.get<std::string>("<xmlattr>.id"), "1"), bytes);

  // The batch is spent.
  EXPECT_EQ(QueryStatus(*client_, slot).first, "dead");
  auto twice = Finalize(slot, "again.bin", bytes.size(), Md5Of(bytes));
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 404);
}

TEST_F(UploadTest, InjectedDropKeepsTheBytesThatArrived) {
  const std::string bytes = Content(100000);
  const UploadSlot slot = StartUpload(*client_, "0", "drop.bin", bytes.size());
  // Breaks a single upload after 30000 bytes, so the POST that resumes it gets through.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Drop("/xmlupload/", 30000, 1));
  EXPECT_NE(PostBytes(*client_, slot, 0, bytes), "successful");
  const auto status = SettledStatus(slot);
  // The server itself cuts the connection here, so the size is known in advance, unlike after a
  // break on the client's side.
  EXPECT_EQ(status, std::make_pair(std::string("resumable"), std::uint64_t{30000}));
  EXPECT_EQ(PostBytes(*client_, slot, 30000, bytes.substr(30000)), "successful");
  auto finished = Finalize(slot, "drop.bin", bytes.size(), Md5Of(bytes));
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 200);
}

TEST_F(UploadTest, TransferHostCanBeMadeToReportDead) {
  const UploadSlot slot = StartUpload(*client_, "0", "x.bin", 10);
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = ZEVRef::FaultInjector::Kind::kTransferDead;
  // One use only, so the second query shows that the slot itself was never harmed.
  rule.count = 1;
  server_->Faults().Add(rule);
  EXPECT_EQ(QueryStatus(*client_, slot).first, "dead");
  EXPECT_EQ(QueryStatus(*client_, slot).first, "init");  // the fault was good for one query
}

// Slots idle for twice their lifetime are forgotten when a later slot is asked for, also when
// many slots are asked for within one second.
TEST_F(UploadTest, IdleSlotsAreForgottenByALaterSlot) {
  ZEVRef::ServerLimits limits = server_->Limits();
  // Twice zero is still zero, so the test need not wait for a real lifetime to pass.
  limits.uploadLifetimeSeconds = 0;
  server_->SetLimits(limits);
  const UploadSlot idle = StartUpload(*client_, "0", "idle.bin", 10);
  // A status of 404 means the slot is forgotten. A missing answer also ends the loop, but it fails
  // the check first.
  const auto known = [&] {
    auto result = client_->Absolute("GET", idle.statusUrl, "", "");
    EXPECT_TRUE(result);
    return result && result->status != 404;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Asking for another slot is what clears old ones. It is repeated because the first request may
  // come too soon for the idle slot to count as expired.
  while (known() && std::chrono::steady_clock::now() < deadline) {
    StartUpload(*client_, "0", "later.bin", 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(known());
}

TEST_F(UploadTest, StalePreviousRevisionKeepsBothVersions) {
  const Tree original = UploadNewFile(*client_, "0", "notes.txt", "v1");
  const std::string id = original.get<std::string>("<xmlattr>.id");
  // Names revision 1, which is still the current one, so the file keeps its id and moves on to
  // revision 2.
  const Tree second = UploadNewRevision(*client_, id, "notes.txt", "1", "v2 from agent A");
  EXPECT_EQ(second.get<std::string>("<xmlattr>.id"), id);
  EXPECT_EQ(second.get<std::string>("<xmlattr>.revision"), "2");

  // Agent B still bases its update on revision 1.
  const Tree conflict = UploadNewRevision(*client_, id, "notes.txt", "1", "v2 from agent B");
  const std::string copyId = conflict.get<std::string>("<xmlattr>.id");
  // The late update becomes a file of its own, with its own id and its own revision 1, so neither
  // agent's words are lost.
  EXPECT_NE(copyId, id);
  EXPECT_EQ(conflict.get<std::string>("name"), "notes (1).txt");
  EXPECT_EQ(Download(id, "2"), "v2 from agent A");
  EXPECT_EQ(Download(copyId, "1"), "v2 from agent B");

  // A third stale update takes the next free name; an update of a deleted file is kept too.
  EXPECT_EQ(UploadNewRevision(*client_, id, "notes.txt", "1", "C").get<std::string>("name"),
            "notes (2).txt");
  client_->SendXml("DELETE", "/files/" + id, "");
  // The deletion has freed the name, so this copy needs no number. It still gets a new id, because
  // the deleted file is not brought back.
  const Tree revived = UploadNewRevision(*client_, id, "notes.txt", "2", "D");
  EXPECT_EQ(revived.get<std::string>("name"), "notes.txt");
  EXPECT_NE(revived.get<std::string>("<xmlattr>.id"), id);

  // The old revision of a changed file is no longer served.
  auto old = client_->Get("/files/" + id + "/revisions/1/data");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 404);
}

TEST_F(UploadTest, QuotaSizeLimitAndFullFolderAreRefusedAtTheSlot) {
  ZEVRef::ServerLimits limits = server_->Limits();
  limits.storageQuota = 1000;
  limits.maxFileSize = 600;
  limits.maxNumOfFilesInFolder = 2;
  server_->SetLimits(limits);
  // Uses 500 of the 1000 bytes of quota and one of the two places in the folder.
  UploadNewFile(*client_, "0", "a", std::string(500, 'a'));
  struct Case {
    std::string name;
    std::uint64_t size;
    int status;
    int errorCode;
  };
  // Asking for 501 bytes would bring the total to 1001, one over the quota. Asking for 601 breaks
  // the size limit by one and the quota as well, and the size limit is what gets reported.
  for (const Case& c : {Case{"b", 501, 507, 16161}, Case{"c", 601, 403, 16162}}) {
    auto result = client_->Send(
        "POST", "/files/data",
        Form({{"name", c.name}, {"size", std::to_string(c.size)}, {"folderId", "0"}}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << c.name;
    EXPECT_EQ(ParseXml(result->body).get<int>("errorResponse.errorCode", 0), c.errorCode);
  }
  // Takes the second and last place. The one-byte request after it fits the quota and the size
  // limit, so only the number of files can be the reason for its refusal.
  UploadNewFile(*client_, "0", "b", std::string(10, 'b'));
  auto full =
      client_->Send("POST", "/files/data", Form({{"name", "c"}, {"size", "1"}, {"folderId", "0"}}));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 500);
  EXPECT_EQ(ParseXml(full->body).get<int>("errorResponse.errorCode", 0), 16151);
}

TEST_F(UploadTest, TransferHostChecksCredentialsWhenSent) {
  server_->AddUser("bob@example.com", "bobpw");
  const UploadSlot slot = StartUpload(*client_, "0", "mine.bin", 3);
  client_->Http().set_basic_auth("bob@example.com", "bobpw");
  auto foreign = client_->Absolute("GET", slot.statusUrl, "", "");
  ASSERT_TRUE(foreign);
  // Bob's password is right but the slot is Ann's. He gets the answer for a slot that does not
  // exist, while a wrong password below gets 401.
  EXPECT_EQ(foreign->status, 404);
  client_->Http().set_basic_auth("ann@example.com", "wrong");
  auto wrong = client_->Absolute("GET", slot.statusUrl, "", "");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  // With the owner's credentials back in place the slot still takes its bytes, so the refused
  // queries did it no harm.
  client_->Http().set_basic_auth("ann@example.com", "pw");
  EXPECT_EQ(PostBytes(*client_, slot, 0, "abc"), "successful");
}

}  // namespace
