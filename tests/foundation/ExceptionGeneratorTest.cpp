// ctest-label: component
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "LogTestFiles.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/InjectedExceptions.h"
#include "foundation/Log.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtils.h"

namespace {

using ZEV::ExceptionGenerator;
using ZEVTest::LogText;

// The search resumes one character after the start of each match, so overlapping matches count as
// well: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Sets fault-injection preferences and removes them again afterwards, so
// that tests do not see each other's settings.
class ExceptionGeneratorTest : public ::testing::Test {
 protected:
  // Google Test also runs this after a failed assertion has ended the test body, so the settings
  // are removed in that case too.
  void TearDown() override { ClearKeys(); }
  // Tests with several cases also call this between them. Emptying the list makes a second call do
  // nothing. A key may be listed twice, as after two Configure calls, so deleting an absent
  // setting has to be harmless.
  void ClearKeys() {
    for (const std::wstring& key : keys_) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
    keys_.clear();
  }
  // Returns void because ASSERT_TRUE needs that. The key is recorded only after it has been
  // stored.
  void Set(const std::wstring& key, const std::wstring& value) {
    ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(key, value));
    keys_.push_back(key);
  }
  // Switches injection on for group "Grp" and configures one test.
  void Configure(const std::wstring& test, const std::wstring& code, const std::wstring& count,
                 const std::wstring& threshold = L"", const std::wstring& name = L"") {
    Set(ZEV::GEN_TESTKEY, L"Grp");
    // Keys consist of the group, a backslash, the test name and the setting, so the test
    // BreakUpload gets Grp\BreakUploadException and Grp\BreakUploadCount.
    const std::wstring stem = L"Grp\\" + test;
    Set(stem + L"Exception", code);
    Set(stem + L"Count", count);
    // An empty argument leaves the key absent instead of storing a blank, so the case runs on the
    // generator's own default.
    if (!threshold.empty()) {
      Set(stem + L"Threshold", threshold);
    }
    if (!name.empty()) {
      Set(stem + L"Name", name);
    }
  }

  // The keys stored so far, which ClearKeys deletes.
  std::vector<std::wstring> keys_;
};

// One letter per call: "X" when GenException threw, "." when it did not.
std::string Pattern(ExceptionGenerator& generator, int test, const std::wstring& name, int calls) {
  // Only FileNotFoundException is caught, so the test must be configured with code 3; another
  // exception would escape and fail the caller. The generator keeps its counts between calls, so a
  // second Pattern on the same object carries on where the first one stopped.
  std::string pattern;
  for (int i = 0; i < calls; ++i) {
    try {
      generator.GenException(test, name);
      pattern += '.';
    } catch (const ZEV::FileNotFoundException&) {
      pattern += 'X';
    }
  }
  return pattern;
}

TEST(ExceptionGeneratorTestsTest, RegistrationOrderGivesTheIndexes) {
  // Must stop the test on failure, since the checks below index the table up to 48 without a
  // bounds check.
  ASSERT_EQ(ZEV::s_Prefixes.size(), 49u);
// Expanded once for each registered test, this compares the name stored at the test's index with
// the test's own name constant.
#define CHECK_TEST(id, name) EXPECT_EQ(ZEV::s_Prefixes[ZEV::kGen##name], ZEV::GEN_##id);
  ZEV_EXCEPTION_GENERATOR_TESTS(CHECK_TEST)
#undef CHECK_TEST
  const std::pair<int, const wchar_t*> known[] = {
      {0, L"UpdateLocalWorkspace"},
      {10, ZEV::GEN_UPLOADNEWFILE},
      {20, L"BreakUploadFile"},
      {22, ZEV::GEN_LOGINFAILED},
      {23, L"BreakUpload"},
      {25, L"GetFolderInfo401"},
      {26, ZEV::GEN_FILE_DOWNLOAD_VERSION_CONFLICT},
      {29, L"FileDownloadMoveTempFileError"},
      {38, L"CoerseLocalFolder"},
      {47, L"CoerseFolderToSelectiveSync"},
      {48, L"WorkspaceDeltas"},
  };
  // Pins some absolute positions. The macro check alone could still pass if two registrations were
  // swapped, as index and name would move together.
  for (const auto& [index, name] : known) {
    EXPECT_EQ(ZEV::s_Prefixes[static_cast<size_t>(index)], name) << index;
  }
}

// The threshold is the number of calls let through first, and the count is how many calls then
// throw. Threshold 1 with count 3 gives ".XXX...": one call passes, three throw and the rest pass.
// An empty or negative threshold acts as 0, and a count of 0 never throws.
TEST_F(ExceptionGeneratorTest, ThresholdAndCountDecideWhichCallsThrow) {
  struct Case {
    const wchar_t* threshold;
    const wchar_t* count;
    std::string pattern;
  };
  const Case cases[] = {
      {L"2", L"1", "..X...."}, {L"0", L"2", "XX....."}, {L"1", L"3", ".XXX..."},
      {L"", L"1", "X......"},  {L"3", L"0", "......."}, {L"-2", L"1", "X......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ZEV::WideToUTF8(std::wstring(c.threshold) + L"/" + c.count));
    Configure(ZEV::GEN_UPLOADNEWFILE, L"3", c.count, c.threshold);
    // A new generator for each case starts with nothing counted.
    ExceptionGenerator generator;
    ASSERT_TRUE(generator.IsTestEnabled());
    EXPECT_EQ(Pattern(generator, ZEV::kGenUploadNewFile, L"a.txt", 7), c.pattern);
    // Other tests are not configured and never fire.
    EXPECT_EQ(Pattern(generator, ZEV::kGenDownloadNewFile, L"a.txt", 3), "...");
    // Without this the fourth case, which stores no threshold, would still find the 1 of the
    // third.
    ClearKeys();
  }
}

// With threshold 1 and count 1, the nine calls for other names must not use up the threshold. If
// they did, the first call for a.txt would throw and the pattern would be "X.." instead of ".X.".
// The comparison is case-sensitive, so A.txt is another name.
TEST_F(ExceptionGeneratorTest, NameFilterCountsOnlyCallsForThatName) {
  Configure(ZEV::GEN_RENAMELOCALFILE, L"3", L"1", L"1", L"a.txt");
  ExceptionGenerator generator;
  EXPECT_EQ(Pattern(generator, ZEV::kGenRenameLocalFile, L"b.txt", 3), "...");
  EXPECT_EQ(Pattern(generator, ZEV::kGenRenameLocalFile, L"", 3), "...");
  EXPECT_EQ(Pattern(generator, ZEV::kGenRenameLocalFile, L"A.txt", 3), "...");
  EXPECT_EQ(Pattern(generator, ZEV::kGenRenameLocalFile, L"a.txt", 3), ".X.");
  EXPECT_FALSE(generator.ExceptionEnabled(ZEV::kGenRenameLocalFile, L""));
  // Still true although the single throw has been spent: this call reports what is configured, not
  // what is left of the count.
  EXPECT_TRUE(generator.ExceptionEnabled(ZEV::kGenRenameLocalFile, L"a.txt"));
}

TEST_F(ExceptionGeneratorTest, SwitchOffLeavesEveryTestSilent) {
  // An empty string stands for a blank group setting and null for a deleted one. The cast gives
  // both list elements the same type, without which the loop's list type could not be deduced.
  for (const wchar_t* group : {L"", static_cast<const wchar_t*>(nullptr)}) {
    // Configure switches the group on, so the switch has to be blanked or deleted after it.
    Configure(ZEV::GEN_UPLOADNEWFILE, L"3", L"5");
    Set(L"Grp\\UploadNewFileNumBytes", L"100");
    if (group == nullptr) {
      ZEV::IPreferences::Instance()->DeleteSetting(ZEV::GEN_TESTKEY);
    } else {
      Set(ZEV::GEN_TESTKEY, group);
    }
    ExceptionGenerator generator;
    EXPECT_FALSE(generator.IsTestEnabled());
    EXPECT_EQ(Pattern(generator, ZEV::kGenUploadNewFile, L"", 3), "...");
    EXPECT_FALSE(generator.ExceptionEnabled(ZEV::kGenUploadNewFile, L""));
    EXPECT_NO_THROW(generator.ThrowException(ZEV::kGenUploadNewFile));
    // The default comes back although 100 is stored: with the switch off, extended settings are
    // hidden too.
    EXPECT_EQ(generator.GetExtendedSetting(ZEV::kGenUploadNewFile, L"NumBytes", L"0"), L"0");
  }
}

// ThrowException needs only a usable code. It throws three times with a count of 0, where
// GenException stays silent even for the matching name.
TEST_F(ExceptionGeneratorTest, ThrowExceptionIgnoresCountThresholdAndNameAndChangesNothing) {
  Configure(ZEV::GEN_BREAKUPLOAD, L"3", L"0", L"", L"only.txt");
  ExceptionGenerator generator;
  EXPECT_TRUE(generator.ExceptionEnabled(ZEV::kGenBreakUpload, L"only.txt"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(generator.ThrowException(ZEV::kGenBreakUpload), ZEV::FileNotFoundException);
  }
  EXPECT_EQ(Pattern(generator, ZEV::kGenBreakUpload, L"only.txt", 3), "...");

  Configure(ZEV::GEN_BREAKDOWNLOAD, L"3", L"2", L"1");
  ExceptionGenerator counted;
  EXPECT_THROW(counted.ThrowException(ZEV::kGenBreakDownload), ZEV::FileNotFoundException);
  // The forced throw has used up neither threshold nor count: one call still passes and two still
  // throw.
  EXPECT_EQ(Pattern(counted, ZEV::kGenBreakDownload, L"", 4), ".XX.");
}

// A bad count leaves the test enabled but with nothing to throw, while a bad, zero or negative
// code disables it. The count 4294967297 is 2^32 + 1, which would become 1 and throw once if it
// were cut down to 32 bits.
TEST_F(ExceptionGeneratorTest, MalformedNumbersCountAsZero) {
  struct Case {
    const wchar_t* code;
    const wchar_t* count;
    bool enabled;
  };
  const Case cases[] = {
      {L"3", L"1x", true},  {L"3", L" 1", true}, {L"3", L"4294967297", true}, {L"x3", L"1", false},
      {L"3 ", L"1", false}, {L"0", L"1", false}, {L"-3", L"1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ZEV::WideToUTF8(std::wstring(c.code) + L"/" + c.count));
    Configure(ZEV::GEN_MOVELOCALFILE, c.code, c.count);
    ExceptionGenerator generator;
    EXPECT_EQ(generator.ExceptionEnabled(ZEV::kGenMoveLocalFile, L""), c.enabled);
    EXPECT_EQ(Pattern(generator, ZEV::kGenMoveLocalFile, L"", 3), "...");
    ClearKeys();
  }
}

TEST_F(ExceptionGeneratorTest, InvalidIndexesAreIgnored) {
  Configure(ZEV::GEN_WORKSPACEDELTAS, L"3", L"5");
  ExceptionGenerator generator;
  // One below the first index, one past the last index 48, and one far outside.
  for (int index : {-1, 49, 1000}) {
    EXPECT_NO_THROW(generator.GenException(index, L""));
    EXPECT_FALSE(generator.ExceptionEnabled(index, L""));
    EXPECT_NO_THROW(generator.ThrowException(index));
    EXPECT_EQ(generator.GetExtendedSetting(index, L"NumBytes", L"d"), L"d");
  }
  // Shows that injection was on all along, so the silence above was due to the indexes.
  EXPECT_EQ(Pattern(generator, ZEV::kGenWorkspaceDeltas, L"", 1), "X");
}

TEST_F(ExceptionGeneratorTest, ExtendedSettingsAreReadWhetherOrNotTheTestIsEnabled) {
  // Only the group switch and the extra value are stored. Without an exception code the test stays
  // disabled, yet its extended setting can be read.
  Set(ZEV::GEN_TESTKEY, L"Grp");
  Set(L"Grp\\BreakUploadNumBytes", L"4096");
  ExceptionGenerator generator;
  EXPECT_FALSE(generator.ExceptionEnabled(ZEV::kGenBreakUpload, L""));
  EXPECT_EQ(generator.GetExtendedSetting(ZEV::kGenBreakUpload, L"NumBytes", L"0"), L"4096");
  EXPECT_EQ(generator.GetExtendedSetting(ZEV::kGenBreakDownload, L"NumBytes", L"0"), L"0");
}

TEST_F(ExceptionGeneratorTest, InjectedFaultsAreLoggedAsSuch) {
  Configure(ZEV::GEN_DELETELOCALFILE, L"3", L"1");
  ExceptionGenerator generator;
  EXPECT_THROW(generator.GenException(ZEV::kGenDeleteLocalFile, L""), ZEV::FileNotFoundException);
  const std::string log = LogText();
  EXPECT_NE(log.find("Fault injection is on for the preference group Grp"), std::string::npos);
  // The expected text holds the full signature of the throwing function, so a change to its name,
  // namespace or parameters has to be repeated here.
  EXPECT_NE(log.find("[Error:ExceptGen] Throwing FileNotFoundException() from "
                     "void ZEV::ThrowForInjectedCode(int)"),
            std::string::npos);
}

TEST(ExceptionGeneratorInstanceTest, OneGeneratorPerProcess) {
  const auto first = ExceptionGenerator::Instance();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, ExceptionGenerator::Instance());
  EXPECT_EQ(first, ZEV::s_ExceptionGenerator);
  // Expects injection to be off, which holds as long as no test leaves the group switch set; the
  // fixture deletes the keys it stores for that reason.
  EXPECT_FALSE(first->IsTestEnabled());
}

// ---- the code table ----

struct Thrown {
  // Has no default constructor, so it starts as typeid(void), which ThrowFor leaves in place when
  // nothing is thrown.
  std::type_index type = typeid(void);
  std::string what;
};

// Catching by reference keeps the dynamic type, so typeid(e) names the class actually thrown and
// not std::exception.
Thrown ThrowFor(int code) {
  Thrown thrown;
  try {
    ZEV::ThrowForInjectedCode(code);
  } catch (const std::exception& e) {
    thrown.type = typeid(e);
    thrown.what = e.what();
  }
  return thrown;
}

TEST(InjectedExceptionsTest, CodesThrowTheirExceptions) {
  struct Case {
    int code;
    std::type_index type;
    std::string what;
  };
  // Apart from the codes with a class of their own, 404, 500 and 999 end as a ServerException, and
  // 12000, 12032 and 99999 as a general InternetException.
  const Case cases[] = {
      {3, typeid(ZEV::FileNotFoundException), "FILENOTFOUNDEXCEPTION"},
      {4, typeid(ZEV::LocalFileIOException), "LOCALFILEIOEXCEPTION"},
      {5, typeid(ZEV::LocalFileAccessDeniedException), "LOCALFILEACCESSDENIEDEXCEPTION"},
      {6, typeid(ZEV::SQLiteDatabaseException), "SQLITEDATABASEEXCEPTION"},
      {7, typeid(ZEV::UnexpectedServerResponseException), "UNEXPECTEDSERVERRESPONSEEXCEPTION"},
      {8, typeid(ZEV::UnexpectedFileSizeException), "UNEXPECTEDFILESIZEEXCEPTION"},
      {9, typeid(ZEV::FileTransferException), "FileTransferException"},
      {10, typeid(ZEV::OperationAbortedException), "OPERATIONABORTEDEXCEPTION"},
      {11, typeid(ZEV::ServerException), "SERVEREXCEPTION"},
      {12, typeid(ZEV::ServerException), "SERVEREXCEPTION"},
      {13, typeid(ZEV::FileTransferException), "FileTransferException"},
      {17, typeid(ZEV::FileTransferException), "FileTransferException"},
      {401, typeid(ZEV::AuthenticationFailedException), "AUTHENTICATIONFAILEDEXCEPTION"},
      {403, typeid(ZEV::ForbiddenException), "Forbidden"},
      {404, typeid(ZEV::ServerException), "SERVEREXCEPTION"},
      {500, typeid(ZEV::ServerException), "SERVEREXCEPTION"},
      {502, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {504, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {507, typeid(ZEV::InsufficientStorageException), "InsufficientStorage"},
      {999, typeid(ZEV::ServerException), "SERVEREXCEPTION"},
      {12000, typeid(ZEV::InternetException), "INTERNETEXCEPTION"},
      {12001, typeid(ZEV::InternetException), "INTERNETEXCEPTION"},
      {12002, typeid(ZEV::InternetTimeout), "INTERNETTIMEOUT"},
      {12007, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12020, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12023, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12029, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12030, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12031, typeid(ZEV::InternetConnectionFailure), "INTERNETCONNECTIONFAILURE"},
      {12032, typeid(ZEV::InternetException), "INTERNETEXCEPTION"},
      {99999, typeid(ZEV::InternetException), "INTERNETEXCEPTION"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = ThrowFor(c.code);
    // Compares the exact type. A catch or EXPECT_THROW would also accept a derived class and could
    // hide a wrong choice within one family of exceptions.
    EXPECT_EQ(thrown.type, c.type) << c.code << " threw " << thrown.type.name();
    EXPECT_EQ(thrown.what, c.what) << c.code;
  }
  // These codes throw nothing. 18 lies just past the file transfer codes 13 to 17, and 1000 and
  // 11999 lie in the gap before 12000, where the internet errors begin.
  for (int code : {-5, 0, 1, 2, 18, 99, 200, 250, 299, 304, 1000, 11999}) {
    EXPECT_EQ(ThrowFor(code).type, std::type_index(typeid(void))) << code;
  }
}

TEST(InjectedExceptionsTest, ThrownExceptionsCarryTheirDetails) {
  try {
    ZEV::ThrowForInjectedCode(4);
    // Reached only if the call returns. Without it a missing throw would skip the catch block and
    // the test would pass having checked nothing.
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(e.GetError(), 1111111u);
  }
  // Codes 11 and 12 are not passed on as the HTTP status: both report 500 and differ only in the
  // server's error code.
  for (const auto& [code, serverCode] : {std::pair<int, unsigned>{11, 16151}, {12, 16150}}) {
    try {
      ZEV::ThrowForInjectedCode(code);
      ADD_FAILURE() << "nothing thrown";
    } catch (const ZEV::ServerException& e) {
      EXPECT_EQ(e.GetHTTPResponse(), 500u);
      EXPECT_EQ(e.GetTAPIErrorCode(), serverCode);
      EXPECT_EQ(e.GetTAPIHttpStatus(), 500u);
      EXPECT_TRUE(e.GetTAPIErrorMessage().empty());
    }
  }
  // The transfer error is the injected code minus 12, so 13 gives 1 and 17 gives 5.
  for (int code = 13; code <= 17; ++code) {
    try {
      ZEV::ThrowForInjectedCode(code);
      ADD_FAILURE() << "nothing thrown";
    } catch (const ZEV::FileTransferException& e) {
      EXPECT_EQ(static_cast<int>(e.Code()), code - 12);
    }
  }
  try {
    ZEV::ThrowForInjectedCode(404);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZEV::ServerException& e) {
    // Unlike 11 and 12, a code of 404 is itself the HTTP status, and both getters report it.
    EXPECT_EQ(e.GetHTTPResponse(), 404u);
    EXPECT_EQ(e.GetTAPIHttpStatus(), 404u);
  }
  try {
    ZEV::ThrowForInjectedCode(401);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZEV::AuthenticationFailedException& e) {
    EXPECT_EQ(e.GetHTTPResponse(), 401u);
  }
  try {
    ZEV::ThrowForInjectedCode(502);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZEV::InternetConnectionFailure& e) {
    EXPECT_EQ(e.GetErrorDomain(), L"");
    // The same exception class serves HTTP statuses and internet errors: each keeps the injected
    // number as its error code, and the domain tells them apart.
    EXPECT_EQ(e.GetErrorCode(), 502u);
  }
  try {
    ZEV::ThrowForInjectedCode(12031);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZEV::InternetConnectionFailure& e) {
    EXPECT_EQ(e.GetErrorDomain(), L"WinInet");
    EXPECT_EQ(e.GetErrorCode(), 12031u);
  }
}

// Separates logging from throwing: 304 is logged but not thrown, 250 is neither, and 404 is both.
TEST(InjectedExceptionsTest, UnsuccessfulStatusesAreLoggedFirst) {
  const std::string line304 = "responseCode not success (304) for call 304";
  const std::string line250 = "responseCode not success (250)";
  // Counted beforehand because the log may already hold such lines from other tests in the same
  // process, so only the increase means anything.
  const size_t before304 = Occurrences(LogText(), line304);
  const size_t before250 = Occurrences(LogText(), line250);
  ZEV::ThrowForInjectedCode(304);
  ZEV::ThrowForInjectedCode(250);
  EXPECT_EQ(Occurrences(LogText(), line304), before304 + 1);
  EXPECT_EQ(Occurrences(LogText(), line250), before250);
  // The line must be written before the throw, as the call never returns to log it later.
  EXPECT_THROW(ZEV::ThrowForInjectedCode(404), ZEV::ServerException);
  EXPECT_NE(LogText().find("[Error:ServrCall] responseCode not success (404) for call 404"),
            std::string::npos);
}

}  // namespace
