// ctest-label: e2e
// The service goes back to an older backup of the workspace after work had reached it and both
// installations: what the backup lacks is not deleted on the disks but sent up again, and an
// older version the backup holds never replaces the newer one on a disk.

#include <gtest/gtest.h>

#include <string>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

void BackUp(ScenarioServer& server) { server.Ref().BackUpWorkspace(ScenarioServer::kUser); }
void Restore(ScenarioServer& server) { server.Ref().RestoreWorkspace(ScenarioServer::kUser); }

void Arrange(Client& a, Client&, ScenarioServer&) {
  a.Write("P/p1.txt", "the words the backup holds");
  a.Write("old.txt", "deleted after the backup");
}

// The work done after the backup by `writer`. Its delete (which the restore undoes) keeps the
// revision each client recorded above the one the server reaches again once the first client
// has sent the lost work up, so that the second one too sees the server behind it.
void WorkAfterTheBackup(Client& writer) {
  writer.Write("t.txt", "made after the backup");
  writer.Write("P/p1.txt", "newer words, written after the backup");
  writer.Write("Q/R/q.txt", "in folders made after the backup");
  writer.Remove("old.txt");
}

// The work reaches the server and the other client; the writer's next pass then records the
// server's revision with it, as any later pass of a running agent does.
void BothSee(Client& writer, Client& other) {
  writer.Sync();
  other.Sync();
  writer.Sync();
}

void ExpectTheNewerWorkEverywhere(Client& a, Client& b, ScenarioServer& server) {
  for (Client* client : {&a, &b}) {
    EXPECT_EQ(client->Read("t.txt"), "made after the backup") << client->Home();
    EXPECT_EQ(client->Read("Q/R/q.txt"), "in folders made after the backup") << client->Home();
    // The newer version stays under its name; the backup's older one was replaced by it here
    // before, so it is no version anyone still holds.
    EXPECT_EQ(client->Read("P/p1.txt"), "newer words, written after the backup") << client->Home();
    EXPECT_EQ(client->FilesIn("P").size(), 1u) << client->Home();
  }
  EXPECT_TRUE(server.User().Find("t.txt"));
}

const TwoClientCase kRestores[] = {
    // Client a did the work; it is the first to pass after the restore.
    {"WriterPassesFirst", Arrange,
     [](Client& a, Client& b, ScenarioServer& server) {
       BackUp(server);
       WorkAfterTheBackup(a);
       BothSee(a, b);
       Restore(server);
     },
     ExpectTheNewerWorkEverywhere},
    // Client b did the work; a, which only fetched it, is the first to pass after the restore.
    {"ReaderPassesFirst", Arrange,
     [](Client& a, Client& b, ScenarioServer& server) {
       BackUp(server);
       WorkAfterTheBackup(b);
       BothSee(b, a);
       Restore(server);
     },
     ExpectTheNewerWorkEverywhere},
};

class ServerRestoreScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(ServerRestoreScenarioTest, KeepsTheWorkTheBackupLacks) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Restores, ServerRestoreScenarioTest,
                         testing::Combine(testing::ValuesIn(kRestores), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
