// ctest-label: component
// A data folder on a full disk: every change that cannot be kept is refused and leaves the state
// as it was, in memory and after a restart; the bytes an upload reports are the bytes it kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVRefTest;

// A small tmpfs of its own, so that the test can fill it.
class SmallDisk {
 public:
  SmallDisk() {
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, "size=2m,mode=0700") == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(dir_.Path().c_str(), MNT_DETACH);
    }
  }
  bool Mounted() const { return mounted_; }
  std::string Error() const { return std::strerror(error_); }
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  // Writes a filler file until no byte more fits.
  void Fill() {
    const int fd = ::open(Sub("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
  }
  void Free() { std::remove(Sub("filler").c_str()); }

 private:
  ZEVTest::TempDir dir_;
  bool mounted_ = false;
  int error_ = 0;
};

std::unique_ptr<ZEVRef::RefServer> Start(const std::string& dataDir) {
  ZEVRef::RefServerOptions options;
  options.dataDir = dataDir;
  options.users = {{"ann@example.com", "pw"}};
  auto server = std::make_unique<ZEVRef::RefServer>(options);
  server->Start();
  return server;
}

std::string Workspace(TestClient& client) {
  const Tree workspace = client.GetXml("/workspace");
  std::string text = workspace.get<std::string>("workspace.<xmlattr>.revision", "") + ":";
  const Tree none;  // the default must outlive the loops
  for (const auto& folder : workspace.get_child("workspace.folders", none)) {
    text += " " + folder.second.get<std::string>("name", "");
  }
  for (const auto& file : workspace.get_child("workspace.files", none)) {
    text += " " + file.second.get<std::string>("name", "");
  }
  return text;
}

TEST(FullDiskTest, ChangesThatCannotBeKeptChangeNothing) {
  SmallDisk disk;
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
  }
  const std::string data = disk.Sub("data");
  const std::string first(100000, 'a');
  const std::string second(100000, 'b');
  std::string state;
  std::string fileId;
  UploadSlot slot;
  {
    auto server = Start(data);
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw").empty());
    client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Before"}}));
    fileId = UploadNewFile(client, "0", "kept.txt", "kept").get<std::string>("<xmlattr>.id");
    slot = StartUpload(client, "0", "big.bin", first.size() + second.size());
    ASSERT_EQ(PostBytes(client, slot, 0, first), "incomplete");
    state = Workspace(client);

    disk.Fill();
    auto folder = client.Send("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Lost"}}));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->status, 500);
    auto removal = client.Send("DELETE", "/files/" + fileId);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->status, 500);
    EXPECT_NE(PostBytes(client, slot, first.size(), second), "successful");
    EXPECT_EQ(Workspace(client), state);
    // The upload reports exactly the bytes it kept, so it can resume from there.
    EXPECT_EQ(QueryStatus(client, slot),
              std::make_pair(std::string("resumable"), static_cast<std::uint64_t>(first.size())));
    server->Stop();
  }

  // After a restart, still on the full disk, the data folder holds the same state.
  auto server = Start(data);
  TestClient client(*server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw").empty());
  EXPECT_EQ(Workspace(client), state);
  auto content = client.Get("/files/" + fileId + "/revisions/1/data");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->body, "kept");

  // With room again the upload resumes where it stood and passes its MD5 check.
  disk.Free();
  for (std::string* url : {&slot.uploadUrl, &slot.statusUrl}) {
    url->replace(0, url->find("/", std::string("http://").size()), server->BaseUrl());
  }
  const auto status = QueryStatus(client, slot);
  ASSERT_EQ(status.second, first.size());
  ASSERT_EQ(PostBytes(client, slot, status.second, second), "successful");
  const Tree file = client.SendXml("POST", "/files/",
                                   Form({{"parentid", "0"},
                                         {"name", "big.bin"},
                                         {"size", std::to_string(first.size() + second.size())},
                                         {"md5", Md5Of(first + second)},
                                         {"externalId", slot.batchId}}));
  EXPECT_EQ(file.get<std::string>("file.size", ""), std::to_string(first.size() + second.size()));
  client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "After"}}));
}

}  // namespace
