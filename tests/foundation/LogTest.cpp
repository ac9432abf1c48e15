// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <ctime>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LogTestFiles.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogFile.h"
#include "foundation/OSProcessInfo.h"
#include "foundation/TextUtils.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using ZEVTest::DefaultLogPath;
using ZEVTest::ReadFile;

using ZEVLOG::LogAreas;
using ZEVLOG::Logger;

// Splits at line feeds and drops them. A line feed at the very end adds no empty line, and a last
// line without one still counts, so the size of the result is the number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// True for a folder as well as a file; any failure of stat counts as not there.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The area table and the preference store are process-wide: every test puts
// them back as it found them.
class LogAreasTest : public ::testing::Test {
 protected:
  // The settings go first and the table is made stale after that, so the next question about a
  // level reads the defaults. This also drops levels that a test set directly with SetAreaLevel.
  void TearDown() override {
    for (const wchar_t* key :
         {L"Debug\\Log\\Database", L"Debug\\Log\\File", L"Debug\\Log\\GlobalOverride"}) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
    LogAreas::Data()->MakeAllStale();
  }
  // A changed setting has no effect on a level already read, so the table must be made stale after
  // each write.
  void SetPreference(const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(key, value));
    LogAreas::Data()->MakeAllStale();
  }
};

// Prefix: "[<UTC time>] <pid>:<tid> KTS: [<level>:<area>] ", pid and tid in at
// least five right-aligned columns.
const boost::regex kLinePattern(
    R"(^\[(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)\] ( *\d+):( *\d+) KTS: \[([^:\]]{5}):([^\]]+)\] (.*)$)");

TEST(LoggerTest, LineMatchesThePrefixFormatInARealFile) {
  ZEVTest::TempDir dir;
  Logger logger(ZEV::UTF8ToWide(dir.Path()), L"Format");
  // Taken in whole seconds, like the stamp once parsed, so the line may carry the same second and
  // the comparison below has to allow equality.
  const std::time_t before = std::time(nullptr);
  logger.LogSource(ZEVLOG::kError, ZEVLOG::kDatabase, L"/src/localdb/Database.cpp", 42,
                   L"open failed");
  logger.Log(ZEVLOG::kFatal, ZEVLOG::kFile, L"no source");

  const std::string text = ReadFile(dir.Sub("Format.log"));
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 2u) << text;

  boost::smatch m;
  // The groups are 1 the time, 2 its optional fraction, 3 the process, 4 the thread, 5 the level,
  // 6 the area and 7 the message with its source tag.
  ASSERT_TRUE(boost::regex_match(lines[0], m, kLinePattern)) << lines[0];
  EXPECT_GE(m[3].length(), 5);
  EXPECT_GE(m[4].length(), 5);
  // The group can begin with the blanks that pad a short number; stoul skips them.
  EXPECT_EQ(std::stoul(m[3].str()), static_cast<unsigned long>(getpid()));
  EXPECT_EQ(std::stoul(m[4].str()), ZEV::OSGetCurrentThreadId());
  EXPECT_EQ(m[5].str(), "Error");
  // Area texts are padded to nine characters, so the messages of different areas start in the same
  // column.
  EXPECT_EQ(m[6].str(), "Database ");
  // The tag keeps only the file name from the path, followed by the line passed in, and stands
  // three blanks after the message.
  EXPECT_EQ(m[7].str(), "open failed   {Database.cpp,42}");
  // The stamp is the universal time of the line, not the local time.
  std::tm stamp{};
  // The format ends at the seconds, so strptime stops there and a fraction, if present, is left
  // unread.
  ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%dT%H:%M:%S", &stamp), nullptr) << m[1].str();
  // timegm takes the fields as universal time. mktime would apply the local zone and hide a stamp
  // written in local time.
  const std::time_t written = timegm(&stamp);
  EXPECT_GE(written, before);
  EXPECT_LE(written, std::time(nullptr));

  ASSERT_TRUE(boost::regex_match(lines[1], m, kLinePattern)) << lines[1];
  EXPECT_EQ(m[5].str(), "Fatal");
  EXPECT_EQ(m[6].str(), "File     ");
  // Log() has no source tag and nothing before the line feed.
  EXPECT_EQ(m[7].str(), "no source");
  EXPECT_EQ(text.back(), '\n');
}

// The numbers are kept once asked for: another thread, and the child of a fork, must still get
// their own.
TEST(LoggerTest, EachThreadAndAForkedChildShowTheirOwnIDs) {
  // Asking here first makes sure the numbers are already kept when the thread and the child ask
  // for theirs.
  const unsigned int mine = ZEV::OSGetCurrentThreadId();
  ASSERT_EQ(mine, static_cast<unsigned int>(gettid()));
  ASSERT_EQ(ZEV::OSGetCurrentProcessId(), static_cast<unsigned int>(getpid()));
  unsigned int other = 0;
  unsigned int otherKernel = 0;
  // The thread is joined in the same statement, so both results are complete before they are
  // compared.
  std::thread([&] {
    other = ZEV::OSGetCurrentThreadId();
    otherKernel = static_cast<unsigned int>(gettid());
  }).join();
  EXPECT_EQ(other, otherKernel);
  EXPECT_NE(other, mine);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's single thread has a new thread ID as well as a new process ID, so both kept
    // numbers must be renewed.
    const bool own = ZEV::OSGetCurrentProcessId() == static_cast<unsigned int>(getpid()) &&
                     ZEV::OSGetCurrentThreadId() == static_cast<unsigned int>(gettid());
    // The child reports through its exit status only; a failed expectation in it would be lost to
    // the parent.
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child logged its parent's IDs";
  EXPECT_EQ(ZEV::OSGetCurrentProcessId(), static_cast<unsigned int>(getpid()));
}

TEST(LoggerTest, MessageLineFeedsAndNonAsciiAreWrittenAsTheyAre) {
  ZEVTest::TempDir dir;
  Logger logger(ZEV::UTF8ToWide(dir.Path()), L"Multi");
  logger.LogSource(ZEVLOG::kError, ZEVLOG::kFile, L"NoSlash.cpp", 7, L"one\ntwo \u00e9\U0001F600");
  const std::string text = ReadFile(dir.Sub("Multi.log"));
  // The line feed inside the message is kept and the second part gets no prefix of its own. The
  // two other characters become two and four bytes of UTF-8. A path without a slash is shown
  // whole.
  EXPECT_NE(text.find("] one\ntwo \xC3\xA9\xF0\x9F\x98\x80   {NoSlash.cpp,7}\n"), std::string::npos)
      << text;
  // Exactly one line feed closes the entry: no blank line follows and the tag is the last thing
  // before it.
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// A lone surrogate or a unit beyond U+10FFFF would make the line unconvertible; it is shown as
// U+FFFD and the rest of the line, ASCII on both sides, is kept.
TEST(LoggerTest, UnitsThatAreNoCharacterAreWrittenAsReplacementCharacters) {
  ZEVTest::TempDir dir;
  Logger logger(ZEV::UTF8ToWide(dir.Path()), L"Invalid");
  std::wstring message = L"a";
  // 0xD800 is the first surrogate and 0x110000 the first value past the last character, so each
  // stands right at the edge of what cannot be converted.
  message += static_cast<wchar_t>(0xD800);
  message += L"bcdefghi";
  message += static_cast<wchar_t>(0x110000);
  message += L"\u00e9";
  logger.LogSource(ZEVLOG::kError, ZEVLOG::kFile, L"Invalid.cpp", 3, message.c_str());
  const std::string text = ReadFile(dir.Sub("Invalid.log"));
  const std::string replacement = "\xEF\xBF\xBD";
  // Each bad unit gives one replacement character of three bytes, and the valid accented letter
  // straight after the second one must survive.
  EXPECT_NE(
      text.find("] a" + replacement + "bcdefghi" + replacement + "\xC3\xA9   {Invalid.cpp,3}\n"),
      std::string::npos)
      << text;
}

TEST(LoggerTest, FirstLineMakesTheMissingLogFolder) {
  ZEVTest::TempDir dir;
  const std::string folder = dir.Sub("state/Tarnwick/log");
  Logger logger(ZEV::UTF8ToWide(folder) + L"/", L"ViRadazed");
  // Constructing the logger touches nothing on disk; the folder comes with the first line.
  EXPECT_FALSE(Exists(folder));
  logger.Log(ZEVLOG::kError, ZEVLOG::kLogger, L"first");
  ASSERT_TRUE(Exists(folder + "/ViRadazed.log"));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The folder is for its owner only, so other users cannot read the log through it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The file stays open between lines; a log folder cleaned out under a running logger must not
// swallow the lines that follow.
TEST(LoggerTest, ALogFolderRemovedWhileLoggingIsMadeAgainByTheNextLine) {
  ZEVTest::TempDir dir;
  const std::string folder = dir.Sub("state/Tarnwick/log");
  Logger logger(ZEV::UTF8ToWide(folder) + L"/", L"ViRadazed");
  logger.Log(ZEVLOG::kError, ZEVLOG::kLogger, L"before");
  ASSERT_TRUE(Exists(folder + "/ViRadazed.log"));
  // The logger still holds the deleted file open. Linux accepts writes to such a file without any
  // error, so the loss can be noticed only by looking at the path.
  std::filesystem::remove_all(dir.Sub("state"));
  logger.Log(ZEVLOG::kError, ZEVLOG::kLogger, L"after");
  const std::string text = ReadFile(folder + "/ViRadazed.log");
  EXPECT_NE(text.find("after"), std::string::npos) << text;
  // The earlier line went with the old file; its absence shows that this is a new one.
  EXPECT_EQ(text.find("before"), std::string::npos) << text;
}

// Detail lines look at the open file only now and then: one of the lines that follow the removal
// makes the folder and the file again, and the warning after it goes to that file, not to the
// removed one.
TEST(LoggerTest, ALogFolderRemovedUnderDetailLinesIsMadeAgainByALaterOne) {
  ZEVTest::TempDir dir;
  const std::string folder = dir.Sub("state/Tarnwick/log");
  const std::string path = folder + "/ViRadazed.log";
  Logger logger(ZEV::UTF8ToWide(folder) + L"/", L"ViRadazed");
  logger.Log(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"before");
  ASSERT_TRUE(Exists(path));
  std::filesystem::remove_all(dir.Sub("state"));
  // Each try writes one more detail line, until one of them notices the removal. How many that
  // takes is left open; only that it happens within the wait is required.
  ASSERT_TRUE(ZEVTest::WaitFor([&] {
    logger.Log(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"detail after");
    return Exists(path);
  }));
  // Written straight after the file has reappeared and without a retry, so it must reach the new
  // file at the first attempt.
  logger.Log(ZEVLOG::kWarn, ZEVLOG::kSyncEngine, L"warning after");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("detail after"), std::string::npos) << text;
  EXPECT_NE(text.find("warning after"), std::string::npos) << text;
  EXPECT_EQ(text.find("before"), std::string::npos) << text;
}

// Eight threads with 200 lines each give 1600 lines. Lines that ran into each other would change
// that count or break the pattern.
TEST(LoggerTest, LinesFromManyThreadsStayWhole) {
  ZEVTest::TempDir dir;
  Logger logger(ZEV::UTF8ToWide(dir.Path()), L"Threads");
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the logger is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&logger, t] {
      const std::wstring message = L"thread " + std::to_wstring(t) + L" " + std::wstring(300, L'x');
      for (int i = 0; i < kLinesEach; ++i) {
        logger.LogSource(ZEVLOG::kError, ZEVLOG::kFile, L"Threads.cpp", 1, message.c_str());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::vector<std::string> lines = Lines(ReadFile(dir.Sub("Threads.log")));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  for (const std::string& line : lines) {
    ASSERT_TRUE(boost::regex_match(line, kLinePattern)) << line;
  }
}

TEST(LoggerTest, DefaultLoggerWritesViRadazedLogInTheLogFolder) {
  Logger* logger = Logger::Default();
  ASSERT_NE(logger, nullptr);
  const std::string path = ZEV::WideToUTF8(logger->GetLogFile().GetLogFilePath());
  EXPECT_EQ(path, ZEV::WideToUTF8(ZEV::IConfiguration::GetLogFolderspec()) + "ViRadazed.log");
  // The macro takes a stream expression, so the number is turned into text on the way. The
  // expected text stops after the file name, because the source line moves with every edit of this
  // test.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed, L"default logger " << 17);
  EXPECT_NE(ReadFile(path).find("[Error:TestBed  ] default logger 17   {LogTest.cpp,"),
            std::string::npos);
}

// Has a result type only so that the call can stand in a stream expression; it never returns.
int Throwing() { throw std::runtime_error("boom"); }

TEST(LoggerTest, MessageThatThrowsWhileBuildingBecomesTheFallbackLine) {
  const std::string path = DefaultLogPath();
  // The text before the failing part has already been streamed when the exception comes. It must
  // be thrown away, and the exception must not reach the caller.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed, L"never " << Throwing());
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("never"), std::string::npos);
  // The fallback line is filed under the Logger area, not under the one the caller named, but it
  // still carries the caller's source file.
  EXPECT_NE(text.find("[Error:Logger   ] Exception in datastream expression   {LogTest.cpp,"),
            std::string::npos);
}

// A function of its own, because the log line names the function that throws; renaming it or
// moving it out of the unnamed namespace changes the text expected below.
void ThrowsNotFound() { ZEV_THROW(ZEVLOG::kFile, ZEV::FileNotFoundException()); }

TEST(LoggerTest, ThrowLogsTheConstructionAndTheFunction) {
  const std::string path = DefaultLogPath();
  EXPECT_THROW(ThrowsNotFound(), ZEV::FileNotFoundException);
  EXPECT_NE(ReadFile(path).find("[Error:File     ] Throwing ZEV::FileNotFoundException() from "
                                "void {anonymous}::ThrowsNotFound()"),
            std::string::npos);
}

// The known texts are all five characters wide, which the level group of kLinePattern relies on.
// Numbers just outside 0 to 6 give the unknown text instead of reading past the table.
TEST(LevelTextTest, EveryLevelHasItsText) {
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"  Off"}, {1, L"Fatal"},           {2, L"Error"},
      {3, L" Warn"}, {4, L"Dtail"},           {5, L"Verby"},
      {6, L"Debug"}, {7, L"!!! Unknown !!!"}, {-1, L"!!! Unknown !!!"},
  };
  for (const auto& [level, text] : cases) {
    EXPECT_STREQ(LogAreas::LevelStr(static_cast<ZEVLOG::Level>(level)), text) << level;
  }
}

// A line is let through if its level is no higher than that of its area or that of the global
// override. The Debug area is off (0), so an error (2) passes by the override (2) alone and a
// warning (3) does not. The Performance area passes verbose lines (5) by its own level.
TEST_F(LogAreasTest, DefaultsLetErrorsThroughEverywhereViaTheGlobalOverride) {
  LogAreas* areas = LogAreas::Data();
  EXPECT_EQ(areas->GetAreaLevel(ZEVLOG::kDebug), ZEVLOG::kOff);
  EXPECT_TRUE(areas->IsEnabled(ZEVLOG::kError, ZEVLOG::kDebug));
  EXPECT_TRUE(areas->IsEnabled(ZEVLOG::kFatal, ZEVLOG::kDebug));
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kWarn, ZEVLOG::kDebug));
  EXPECT_TRUE(areas->IsEnabled(ZEVLOG::kVerbose, ZEVLOG::kPerformance));
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kDebugLevel, ZEVLOG::kPerformance));
  // The logger's override is the same value as the table's, not a second setting.
  EXPECT_EQ(Logger::Default()->GetOverride(), ZEVLOG::kError);
}

TEST_F(LogAreasTest, LevelZeroIsNeverWritten) {
  LogAreas* areas = LogAreas::Data();
  // Both the area and the override are opened fully, so nothing but the rule for level zero can
  // turn the line away.
  areas->SetAreaLevel(ZEVLOG::kFile, ZEVLOG::kDebugLevel);
  areas->SetAreaLevel(LogAreas::kGlobalOverride, ZEVLOG::kDebugLevel);
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kOff, ZEVLOG::kFile));
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kOff, ZEVLOG::kDebug));
}

// Case does not matter and a digit from 0 to 6 is taken as the level itself. The letter D means
// detail, so "Debug" gives 4, while the debug level 6 needs an x. A leading blank is an unknown
// character, so " 6" leaves the default 3.
TEST_F(LogAreasTest, AreaPreferenceTextSelectsTheLevelByItsFirstCharacter) {
  LogAreas* areas = LogAreas::Data();
  struct Case {
    const wchar_t* text;
    int expected;
  };
  // Starting from the default 3 each time; unknown texts leave it unchanged.
  const Case cases[] = {
      {L"Debug", 4}, {L"x", 6},    {L"X", 6}, {L"6", 6}, {L"0", 0},  {L"off", 0}, {L"Fatal", 1},
      {L"error", 2}, {L"Warn", 3}, {L"v", 5}, {L"7", 3}, {L" 6", 3}, {L"?", 3},
  };
  for (const Case& c : cases) {
    // The setting is removed before each case, so an unknown text is measured against the default
    // 3 and not against the result of the case before.
    SetPreference(L"Debug\\Log\\Database", L"");
    ZEV::IPreferences::Instance()->DeleteSetting(L"Debug\\Log\\Database");
    areas->MakeAllStale();
    ASSERT_EQ(areas->GetAreaLevel(ZEVLOG::kDatabase), 3);
    SetPreference(L"Debug\\Log\\Database", c.text);
    EXPECT_EQ(areas->GetAreaLevel(ZEVLOG::kDatabase), c.expected) << c.text;
  }
}

TEST_F(LogAreasTest, AreaPreferenceChangesWhatIsWritten) {
  const std::string path = DefaultLogPath();
  // At the default level 3 a debug line (6) is dropped; the same call is written once the setting
  // says x.
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"hidden debug line");
  SetPreference(L"Debug\\Log\\Database", L"x");
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"visible debug line");
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("hidden debug line"), std::string::npos);
  EXPECT_NE(text.find("[Debug:Database ] visible debug line"), std::string::npos);

  // Removing the preference brings the default back after MakeAllStale only.
  ZEV::IPreferences::Instance()->DeleteSetting(L"Debug\\Log\\Database");
  // The deletion alone changes nothing: the table goes on answering with the level it read before.
  EXPECT_EQ(LogAreas::Data()->GetAreaLevel(ZEVLOG::kDatabase), 6);
  LogAreas::Data()->MakeAllStale();
  EXPECT_EQ(LogAreas::Data()->GetAreaLevel(ZEVLOG::kDatabase), 3);
}

TEST_F(LogAreasTest, GlobalOverridePreferenceOpensEveryArea) {
  LogAreas* areas = LogAreas::Data();
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kVerbose, ZEVLOG::kDebug));
  // Opens the Debug area up to verbose (5) although its own level is off; a debug line (6) stays
  // shut out.
  SetPreference(L"Debug\\Log\\GlobalOverride", L"Verbose");
  EXPECT_TRUE(areas->IsEnabled(ZEVLOG::kVerbose, ZEVLOG::kDebug));
  EXPECT_FALSE(areas->IsEnabled(ZEVLOG::kDebugLevel, ZEVLOG::kDebug));
  EXPECT_EQ(Logger::Default()->GetOverride(), ZEVLOG::kVerbose);
}

TEST_F(LogAreasTest, SetAreaLevelHoldsUntilMakeAllStale) {
  LogAreas* areas = LogAreas::Data();
  ASSERT_EQ(areas->GetAreaLevel(ZEVLOG::kFile), 3);
  // The call returns the level that was in force before, here the default.
  EXPECT_EQ(areas->SetAreaLevel(ZEVLOG::kFile, ZEVLOG::kDebugLevel), 3);
  SetPreference(L"Debug\\Log\\File", L"1");  // also makes all stale
  // The direct level 6 is gone and the setting's 1 is read in its place.
  EXPECT_EQ(areas->GetAreaLevel(ZEVLOG::kFile), 1);

  areas->SetAreaLevel(ZEVLOG::kFile, ZEVLOG::kDebugLevel);
  // Written to the store directly, since the SetPreference helper would also make the table stale
  // and spoil the next check.
  ZEV::IPreferences::Instance()->SetSetting(L"Debug\\Log\\File", L"2");
  EXPECT_EQ(areas->GetAreaLevel(ZEVLOG::kFile), ZEVLOG::kDebugLevel);
  areas->MakeAllStale();
  EXPECT_EQ(areas->GetAreaLevel(ZEVLOG::kFile), ZEVLOG::kError);
}

TEST_F(LogAreasTest, SetOverrideTogglesDetailedLogging) {
  Logger* logger = Logger::Default();
  logger->SetOverride(ZEVLOG::kVerbose);
  EXPECT_EQ(logger->GetOverride(), ZEVLOG::kVerbose);
  EXPECT_TRUE(LogAreas::Data()->IsEnabled(ZEVLOG::kVerbose, ZEVLOG::kDebug));
  logger->SetOverride(ZEVLOG::kOff);
  // With the override off each area stands alone: the Debug area is off and drops even errors,
  // while the File area still lets them through by its default level 3.
  EXPECT_FALSE(LogAreas::Data()->IsEnabled(ZEVLOG::kError, ZEVLOG::kDebug));
  EXPECT_TRUE(LogAreas::Data()->IsEnabled(ZEVLOG::kError, ZEVLOG::kFile));
}

TEST_F(LogAreasTest, UnknownAreaPointerIsRejected) {
  // Same text at an address of its own: a literal could be merged with the real area's.
  wchar_t buffer[] = L"Database ";
  const wchar_t* lookalike = buffer;
  // The plus turns each lambda into a plain function pointer; without it the three would have
  // different types and could not share one list.
  for (auto call : {+[](const wchar_t* a) { LogAreas::Data()->IsEnabled(ZEVLOG::kError, a); },
                    +[](const wchar_t* a) { LogAreas::Data()->GetAreaLevel(a); },
                    +[](const wchar_t* a) { LogAreas::Data()->SetAreaLevel(a, ZEVLOG::kError); }}) {
    try {
      // Areas are told apart by address and not by text, so all three ways into the table must
      // refuse this pointer. Callers have to pass the area constants themselves, never a copy of
      // their text.
      call(lookalike);
      ADD_FAILURE() << "no exception";
    } catch (const ZEV::ApplicationException& e) {
      EXPECT_STREQ(e.what(), "AreaRecord not found");
    }
  }
}

// Rotation works on a log file of its own in a temporary folder.
class LogRotationTest : public ::testing::Test {
 protected:
  LogRotationTest() : file_(ZEV::UTF8ToWide(dir_.Path()), L"Rot") {}

  std::string Current() { return dir_.Sub("Rot.log"); }
  std::string Generation(int n) { return dir_.Sub("Rot." + std::to_string(n) + ".log"); }
  // A size above zero sets the length of the file, and 0 keeps the length of the content. Growing
  // a file with truncate writes no data, so files over 20 MiB are made at once. The stream is
  // closed before truncate runs.
  static void MakeFile(const std::string& path, off_t size, const std::string& content = "") {
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(truncate(path.c_str(), size > 0 ? size : static_cast<off_t>(content.size())), 0);
  }
  // Gives -1 for a missing file, so it cannot be confused with an empty one.
  static off_t Size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }

  // Declared before file_, which is built from its path. It is also destroyed after file_, so the
  // folder outlives a rotation thread that is still running.
  ZEVTest::TempDir dir_;
  ZEVLOG::LogFile file_;
};

// The limit in bytes, 20,971,520. A log may reach it; only a larger one is rotated.
constexpr off_t kLimit = 20 * 1024 * 1024;

TEST_F(LogRotationTest, ExactlyTwentyMebibytesStaysOneByteMoreRotates) {
  MakeFile(Current(), kLimit);
  file_.CheckRotation();
  EXPECT_EQ(Size(Current()), kLimit);
  EXPECT_FALSE(Exists(Generation(1)));

  MakeFile(Current(), kLimit + 1);
  file_.CheckRotation();
  // Rotation only moves the current file away. The next line written makes a new one, as the write
  // below shows.
  EXPECT_FALSE(Exists(Current()));
  EXPECT_EQ(Size(Generation(1)), kLimit + 1);

  // The null source leaves out the tag, so the file holds just the prefix, the message and a line
  // feed.
  file_.WriteToFile(L"tag ", nullptr, L"fresh");
  EXPECT_EQ(ReadFile(Current()), "tag fresh\n");
}

TEST_F(LogRotationTest, GenerationsShiftUpToSixAndTheOldestGoes) {
  // Each file carries its number as content, so after the shift the content tells where it came
  // from: Rot.3.log must hold "generation 2". The content of the sixth is found nowhere any more.
  for (int n = 1; n <= 6; ++n) {
    MakeFile(Generation(n), 0, "generation " + std::to_string(n));
  }
  MakeFile(Current(), kLimit + 1);
  file_.CheckRotation();

  EXPECT_EQ(Size(Generation(1)), kLimit + 1);
  for (int n = 2; n <= 6; ++n) {
    EXPECT_EQ(ReadFile(Generation(n)), "generation " + std::to_string(n - 1)) << n;
  }
  EXPECT_FALSE(Exists(Generation(7)));
  EXPECT_FALSE(Exists(Current()));
}

TEST_F(LogRotationTest, GapsInTheGenerationsAreKept) {
  MakeFile(Generation(2), 0, "two");
  MakeFile(Current(), kLimit + 1);
  // Each file moves up by one place only: 2 becomes 3 and the current log becomes 1, so 2 is left
  // empty. The gap is neither closed nor an error.
  file_.CheckRotation();
  EXPECT_EQ(ReadFile(Generation(3)), "two");
  EXPECT_FALSE(Exists(Generation(2)));
  EXPECT_EQ(Size(Generation(1)), kLimit + 1);
}

TEST_F(LogRotationTest, AFailedStepLeavesEverythingInPlace) {
  // The oldest generation cannot be deleted: a folder stands in its place.
  MakeFile(Generation(1), 0, "one");
  ASSERT_EQ(mkdir(Generation(6).c_str(), 0700), 0);
  // A folder that is not empty can be removed neither as a file nor as an empty folder, so the
  // deletion is sure to fail.
  ASSERT_EQ(mkdir((Generation(6) + "/keep").c_str(), 0700), 0);
  MakeFile(Current(), kLimit + 1);
  file_.CheckRotation();
  // The failure on the oldest generation must stop the rotation before anything has moved.
  // Otherwise a shift could overwrite a generation or lose the current log.
  EXPECT_EQ(Size(Current()), kLimit + 1);
  EXPECT_EQ(ReadFile(Generation(1)), "one");
  EXPECT_FALSE(Exists(Generation(2)));
  file_.WriteToFile(L"tag ", nullptr, L"still appending");
  // The added 20 bytes are 4 for the prefix, 15 for the message and 1 for the line feed: logging
  // goes on in the oversized file.
  EXPECT_EQ(Size(Current()), kLimit + 1 + 20);
}

TEST_F(LogRotationTest, ThreadChecksAtStartAndStopsPromptly) {
  MakeFile(Current(), kLimit + 1);
  file_.StartLogFileRotation();
  file_.StartLogFileRotation();  // a second start does nothing
  // The first generation appearing shows that the thread checks as soon as it starts and does not
  // wait a day first.
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return Exists(Generation(1)); }));

  // The thread now waits a day for its next check; stopping must not.
  const auto before = std::chrono::steady_clock::now();
  // The time limit proves that the stop wakes the waiting thread instead of letting the wait run
  // out.
  file_.StopLogFileRotation();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));

  // It can be started again after a stop.
  MakeFile(Current(), kLimit + 1);
  file_.StartLogFileRotation();
  // The second generation can only come from a new check, which moved the first one up; waiting
  // for the first would prove nothing, as it was already there.
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return Exists(Generation(2)); }));
}

TEST(LogFileTest, DestroyingARunningLogFileEndsItsThread) {
  ZEVTest::TempDir dir;
  // A log over the limit, so that the thread's first check shows it running.
  const std::string current = dir.Sub("Short.log");
  std::ofstream(current, std::ios::binary).flush();
  // One byte over the limit is enough to make the first check rotate, which gives the test
  // something to see.
  ASSERT_EQ(truncate(current.c_str(), kLimit + 1), 0);
  std::chrono::steady_clock::time_point before;
  {
    ZEVLOG::LogFile file(ZEV::UTF8ToWide(dir.Path()), L"Short");
    file.StartLogFileRotation();
    // Without this wait the file might be destroyed before its thread had got going, and the test
    // would not cover the ending of a waiting thread.
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return Exists(dir.Sub("Short.1.log")); }));
    // Taken as the last step of the scope, so the time measured below is that of the destructor,
    // which has to wake the thread and wait for its end.
    before = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

}  // namespace
