/*
 * Tests what ZEV::IConfiguration hands out: status texts, GUIDs, UUIDs and the log folder. The
 * identifier tests check form and uniqueness, first within one thread, then across eight threads,
 * then across a fork. IsGUIDForm is the shared judge of a GUID's shape, and the fork test also
 * uses it to prove that the child's text came through the pipe whole. The log folder test depends
 * on XDG_STATE_HOME being set before it runs, and puts the variable back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IConfiguration.h"

namespace {

using Status = ZEV::IConfiguration::Status;

TEST(IdentifiersTest, StatusDescriptions) {
  const struct {
    int status;
    const wchar_t* text;
  } cases[] = {
      {0, L"Status has not been set"},
      {1, L"The workspace does not exist"},
      {2, L"The workspace folders exist but are empty"},
      {3, L"The workspace exists and is complete"},
      {4,
       L"The workspace user folder exists and has content, but the key database files do not "
       L"exist"},
      {5, L"The workspace user folder exists but is empty and the admin folder does not exist"},
      {6,
       L"User and admin folders exist, some of the DB files exist (meets flexible config "
       L"rules)"},
      {7, L"The workspace exists but the DB files are incomplete and not recoverable"},
      {8, L"The workspace admin folder exists, but the user folder does not exist"},
      {9, L"Unknown error"},
      {-1, L"Unknown error"},
  };
  // The codes 0 to 8 have texts of their own; 9 and -1 lie just outside on either side and must
  // both fall to the unknown text.
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, ZEV::IConfiguration::StatusDescription(static_cast<Status>(c.status)))
        << "status " << c.status;
  }
}

// The length is 8+4+4+4+12 digits plus four dashes, so 36. Checking it first also turns away an
// empty string.
bool IsGUIDForm(const std::wstring& guid) {
  if (guid.size() != 36) {
    return false;
  }
  for (size_t i = 0; i < guid.size(); ++i) {
    const wchar_t c = guid[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // At a dash position the character must be a dash; anywhere else it must be an upper-case hex
    // digit. A lower-case GUID or a misplaced dash therefore fails.
    if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

TEST(IdentifiersTest, GUIDIsUpperCaseInGroupsOf8_4_4_4_12) {
  for (int i = 0; i < 50; ++i) {
    const std::wstring guid = ZEV::IConfiguration::CreateGUID();
    EXPECT_TRUE(IsGUIDForm(guid)) << guid;
  }
}

TEST(IdentifiersTest, UUIDIs32LowerCaseHexDigits) {
  for (int i = 0; i < 50; ++i) {
    const std::wstring uuid = ZEV::IConfiguration::CreateUUID();
    ASSERT_EQ(32u, uuid.size());
    for (wchar_t c : uuid) {
      EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')) << uuid;
    }
  }
}

TEST(IdentifiersTest, IdentifiersMadeOnManyThreadsNeverRepeat) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::mutex mutex;
  std::set<std::wstring> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::wstring> made;
      for (int i = 0; i < kPerThread; ++i) {
        // Even threads make GUIDs and odd ones UUIDs, so both makers run at the same time. The two
        // forms differ in length, 36 against 32, so one can never equal the other in the set.
        made.push_back(t % 2 == 0 ? ZEV::IConfiguration::CreateGUID()
                                  : ZEV::IConfiguration::CreateUUID());
      }
      // The lock is taken only after the thread has made its whole batch; locking earlier would
      // make the threads take turns and hide a clash between them.
      std::lock_guard<std::mutex> lock(mutex);
      seen.insert(made.begin(), made.end());
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // The set drops duplicates, so a single repeat would leave fewer than 8 * 500 = 4000 entries.
  EXPECT_EQ(static_cast<size_t>(kThreads * kPerThread), seen.size());
}

// The random words are fetched from the kernel a buffer at a time; a forked child must not
// hand out the ones its parent still holds.
TEST(IdentifiersTest, GUIDsAreRandomVersion4AndAForkedChildMakesOthers) {
  const std::wstring first = ZEV::IConfiguration::CreateGUID();  // the buffer is filled now
  // Index 14 is the first digit of the third group (8+1+4+1), which holds the version. Index 19
  // opens the fourth group, whose top two bits are 10 in a random GUID, leaving 8, 9, A or B.
  EXPECT_EQ(L'4', first[14]) << first;
  EXPECT_NE(std::wstring::npos, std::wstring(L"89AB").find(first[19])) << first;

  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::wstring made = ZEV::IConfiguration::CreateGUID();
    const std::string text(made.begin(), made.end());
    const bool written = write(pipeEnds[1], text.data(), text.size()) ==
                         static_cast<ssize_t>(text.size());
    // _exit ends the child at once, without running the exit handlers or flushing the stream
    // buffers it copied from the test program.
    _exit(written ? 0 : 1);
  }
  // The parent must close its own write end, or the read loop below would never see the end of the
  // pipe.
  close(pipeEnds[1]);
  const std::wstring parent = ZEV::IConfiguration::CreateGUID();
  char buffer[64] = {};
  ssize_t total = 0;
  // A read may return only part of the text, so the pieces are gathered until the pipe ends. The
  // 36 characters fit well within the 63 that are allowed.
  for (ssize_t got; (got = read(pipeEnds[0], buffer + total, sizeof(buffer) - 1 - total)) > 0;) {
    total += got;
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string childText(buffer, static_cast<size_t>(total));
  const std::wstring fromChild(childText.begin(), childText.end());
  EXPECT_TRUE(IsGUIDForm(fromChild)) << fromChild;
  EXPECT_NE(parent, fromChild);
}

TEST(IdentifiersTest, LogFolderIsUnderTheStateHomeAndFixedByTheFirstCall) {
  const std::string stateHome = std::getenv("XDG_STATE_HOME");
  const std::wstring expected =
      std::wstring(stateHome.begin(), stateHome.end()) + L"/Tarnwick/log/";
  EXPECT_EQ(expected, ZEV::IConfiguration::GetLogFolderspec());

  // A later change of the environment does not move the log folder.
  setenv("XDG_STATE_HOME", "/elsewhere", 1);
  EXPECT_EQ(expected, ZEV::IConfiguration::GetLogFolderspec());
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
}

}  // namespace
