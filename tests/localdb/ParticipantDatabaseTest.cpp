// ctest-label: component
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "localdb/DatabaseTestSupport.h"
#include "localdb/SQLiteParticipantDatabase.h"

namespace {

using ZEVTest::RawConnection;
using ParticipantDatabase = ZEV::SQLiteParticipantDatabase;
using ParticipantDatabaseTest = ZEVTest::DatabaseFileTest<ParticipantDatabase>;

// Flattens each row to "email=name" so that a test can compare the whole table in one assertion.
// Sorting makes the result independent of the order in which rows come back. A NULL name reads as
// empty text here, so telling the two apart takes raw SQL.
std::vector<std::wstring> Listed(ParticipantDatabase& db) {
  std::vector<ZEV::Participant> participants;
  db.GetParticipants(participants);
  std::vector<std::wstring> texts;
  for (const ZEV::Participant& p : participants) {
    texts.push_back(p.GetEmail() + L"=" + p.GetName());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(ParticipantDatabaseTest, FirstUseCreatesTheSchema) {
  Open()->CreateParticipant(L"ann@example.com", L"");
  RawConnection raw(Path());
  EXPECT_EQ("1", raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName = "
                           "'PARTICIPANTDB'"));
  // A first insert with an empty name stores NULL.
  EXPECT_EQ("1", raw.Value("SELECT COUNT(*) FROM Participants WHERE Name IS NULL"));
  EXPECT_EQ("1", raw.Value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'EmailIndex'"));
  EXPECT_EQ(0, raw.Count("WorkspaceVersion"));
  EXPECT_EQ(std::vector<std::wstring>{L"ann@example.com="}, Listed(*Open()));
}

TEST_F(ParticipantDatabaseTest, InsertingAnAddressTwiceUpdatesItsName) {
  Open()->CreateParticipant(L"bob@example.com", L"Bob");
  Open()->CreateParticipant(L"bob@example.com", L"Robert");
  EXPECT_EQ(std::vector<std::wstring>{L"bob@example.com=Robert"}, Listed(*Open()));
  // Overwriting takes a different route from a first insert: the row exists by now, so the empty
  // name is written as text.
  Open()->CreateParticipant(L"bob@example.com", L"");
  RawConnection raw(Path());
  EXPECT_EQ(1, raw.Count("Participants"));
  EXPECT_EQ("0", raw.Value("SELECT COUNT(*) FROM Participants WHERE Name IS NULL"))
      << "a stored name is replaced by an empty text, not NULL";

  Open()->CreateParticipant(L"BOB@example.com", L"Other Bob");
  EXPECT_EQ(2, raw.Count("Participants")) << "addresses compare as exact text";
  // An update matches existing rows and never adds one, so the count stays at 2.
  Open()->UpdateParticipant(L"nobody@example.com", L"Nobody");
  EXPECT_EQ(2, raw.Count("Participants"));
}

TEST_F(ParticipantDatabaseTest, QuotesAndUnicodeRoundTrip) {
  // Quotes and the closing parenthesis would end a literal in concatenated SQL, and the wildcards
  // would matter to LIKE. The last pair mixes characters of two, three and four bytes in UTF-8.
  const std::pair<std::wstring, std::wstring> people[] = {
      {L"o'brien@example.com", L"Miles O'Brien"},
      {L"x'); DROP TABLE Participants; --@example.com", L"Robert'); --"},
      {L"100%_off@example.com", L"\"Quoted\" Name"},
      {L"j\u00fcrgen@b\u00fccher.example", L"J\u00fcrgen \u5c71\u7530 \U0001F600"},
  };
  for (const auto& person : people) {
    Open()->CreateParticipant(person.first, person.second);
  }
  // The list starts with one entry to show that reading appends to it: 1 kept + 4 read = 5.
  std::vector<ZEV::Participant> participants{ZEV::Participant(L"already@there", L"")};
  Open()->GetParticipants(participants);
  ASSERT_EQ(5u, participants.size());
  EXPECT_EQ(L"already@there", participants[0].GetEmail());
  // The offset of 1 skips the entry that was there before. Unlike Listed(), this loop expects the
  // rows in the order of their insertion.
  for (size_t i = 0; i < std::size(people); ++i) {
    EXPECT_EQ(people[i].first, participants[i + 1].GetEmail());
    EXPECT_EQ(people[i].second, participants[i + 1].GetName());
  }
}

std::string LogText() {
  // If the file can't be opened the result is empty text, which the searches for the two
  // statements then report.
  std::ifstream in(ZEV::WideToUTF8(ZEVLOG::Logger::Default()->GetLogFile().GetLogFilePath()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ParticipantDatabaseTest, LogShowsStatementsWithoutAddressesOrNames) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(nullptr, logger);
  const ZEVLOG::Level previous = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kDebugLevel);
  Open()->CreateParticipant(L"hidden.person@example.com", L"Hidden Person");
  // The repeated address takes the UPDATE path, so both kinds of statement reach the log.
  Open()->CreateParticipant(L"hidden.person@example.com", L"Hidden Again");
  logger->SetOverride(previous);

  const std::string log = LogText();
  EXPECT_NE(std::string::npos,
            log.find("Executing: INSERT INTO Participants (Email, Name) VALUES (?, ?)"));
  EXPECT_NE(std::string::npos,
            log.find("Executing: UPDATE Participants SET Name=? WHERE Email = ?"));
  // These absence checks mean something only after the two searches above have shown that the
  // statements were logged.
  EXPECT_EQ(std::string::npos, log.find("hidden.person")) << log;
  EXPECT_EQ(std::string::npos, log.find("Hidden")) << log;
}

TEST_F(ParticipantDatabaseTest, NewerVersionIsRefused) {
  {
    // The inner scope closes this connection before the database opens the file. Version 2 is one
    // above the 1 that a new file gets.
    RawConnection raw(Path());
    ZEV::CreateDatabaseVersionTable(raw.Get(), L"PARTICIPANTDB", 2);
  }
  try {
    Open()->CreateParticipant(L"a@b", L"");
    FAIL() << "opened a newer file";
  } catch (const ZEV::SQLiteDatabaseException& e) {
    EXPECT_EQ(1u, e.GetErrorCode());
  }
}

}  // namespace
