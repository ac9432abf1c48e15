/*
 * Pins down the contract of the ZEV exception classes: the exact what() text, which catch clause
 * takes each class, and the values their getters return. A shared table, Cases, pairs a function
 * that throws with the expected text and clause; one test reads the text from it and another runs
 * it through FirstCatchingClause. The remaining tests build exceptions directly and look at
 * fields, casts, boundary values and copies. A change to the class hierarchy shows up as a
 * different clause, even if no text changes.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ZEV::IConfiguration;

// Throws the exception and names the first clause, in a typical handler
// order (most derived first), that catches it.
std::string FirstCatchingClause(const std::function<void()>& thrower) {
  // The order of the clauses is the substance of this function, since C++ takes the first one that
  // matches. If Server stood before Permissions, a PermissionsException would be reported as
  // "Server" and the table could no longer tell them apart. A new clause has to go above those of
  // its bases.
  try {
    thrower();
  } catch (const ZEV::AuthenticationFailedException&) {
    return "AuthenticationFailed";
  } catch (const ZEV::PermissionsException&) {
    return "Permissions";
  } catch (const ZEV::ServerException&) {
    return "Server";
  } catch (const ZEV::InternetTimeout&) {
    return "InternetTimeout";
  } catch (const ZEV::InternetConnectionFailure&) {
    return "InternetConnectionFailure";
  } catch (const ZEV::InternetException&) {
    return "Internet";
  } catch (const ZEV::SQLiteDatabaseException&) {
    return "SQLite";
  } catch (const ZEV::IOException&) {
    return "IO";
  } catch (const ZEV::ApplicationException&) {
    return "Application";
  } catch (const std::exception&) {
    return "std";
  }
  // Reached only if the thrower returns normally; no row of the table expects this value, so a row
  // that fails to throw is noticed.
  return "none";
}

// One row of the table. The two expectations are independent: several classes share a what() text
// but differ in the clause, such as the short ServerException and PermissionsException.
struct ExceptionCase {
  const char* label;
  std::function<void()> thrower;
  // Written as a literal in the table instead of through the ZEV constants, so that a changed
  // constant fails the test.
  const char* what;
  // The string that FirstCatchingClause returns for this exception, not a class name; classes
  // without a clause of their own name their nearest base.
  const char* clause;
};

// Wraps an exception for later throwing. A throw expression uses the static type of its operand,
// so E has to be deduced from the concrete class; through a base reference the copy would be
// sliced and caught by the base clause. The capture by value lets the thrower run more than once,
// which the two table tests rely on.
template <typename E>
std::function<void()> Throw(E e) {
  return [e] { throw e; };
}

const std::vector<ExceptionCase>& Cases() {
  using FTE = ZEV::FileTransferException;
  // Built once on first use and shared by the tests, which only read it. The rows cover different
  // constructors of one class where the text depends on them: the short
  // AuthenticationFailedException keeps the name it was given, while the full form reports
  // SERVEREXCEPTION.
  static const std::vector<ExceptionCase> cases = {
      {"ApplicationException()", Throw(ZEV::ApplicationException()), "", "Application"},
      {"ApplicationException(text)", Throw(ZEV::ApplicationException("AreaRecord not found")),
       "AreaRecord not found", "Application"},
      {"IOException", Throw(ZEV::IOException("Underlying stream missing or invalid.")),
       "Underlying stream missing or invalid.", "IO"},
      {"SQLiteDatabaseException()", Throw(ZEV::SQLiteDatabaseException()),
       "SQLITEDATABASEEXCEPTION", "SQLite"},
      {"SQLiteDatabaseException(code, name)",
       Throw(ZEV::SQLiteDatabaseException(5, ZEV::SQLITEDATABASEEXCEPTION)),
       "SQLITEDATABASEEXCEPTION", "SQLite"},
      {"InternetException",
       Throw(ZEV::InternetException(L"WinInet", 12029, ZEV::INTERNETEXCEPTION)),
       "INTERNETEXCEPTION", "Internet"},
      {"InternetConnectionFailure",
       Throw(ZEV::InternetConnectionFailure(L"", 7, ZEV::INTERNETCONNECTIONFAILURE)),
       "INTERNETCONNECTIONFAILURE", "InternetConnectionFailure"},
      {"InternetTimeout", Throw(ZEV::InternetTimeout(L"WinInet", 12002, ZEV::INTERNETTIMEOUT)),
       "INTERNETTIMEOUT", "InternetTimeout"},
      {"UnexpectedServerResponseException", Throw(ZEV::UnexpectedServerResponseException()),
       "UNEXPECTEDSERVERRESPONSEEXCEPTION", "IO"},
      {"LocalFileIOException", Throw(ZEV::LocalFileIOException(2)), "LOCALFILEIOEXCEPTION", "IO"},
      {"FileNotFoundException", Throw(ZEV::FileNotFoundException()), "FILENOTFOUNDEXCEPTION", "IO"},
      {"UnexpectedFileSizeException", Throw(ZEV::UnexpectedFileSizeException(1, 2)),
       "UNEXPECTEDFILESIZEEXCEPTION", "IO"},
      {"AuthenticationLoopingException", Throw(ZEV::AuthenticationLoopingException()),
       "AuthenticationLoopingException", "Application"},
      {"OperationAbortedException", Throw(ZEV::OperationAbortedException()),
       "OPERATIONABORTEDEXCEPTION", "Application"},
      {"ServerException(short)", Throw(ZEV::ServerException(500, "SERVEREXCEPTION")),
       "SERVEREXCEPTION", "Server"},
      {"ServerException(full)",
       Throw(ZEV::ServerException(400, 1, L"m", L"t", 400, L"Bad Request")), "SERVEREXCEPTION",
       "Server"},
      {"PermissionsException(short)", Throw(ZEV::PermissionsException(403, "SERVEREXCEPTION")),
       "SERVEREXCEPTION", "Permissions"},
      {"AuthenticationFailedException(short)",
       Throw(ZEV::AuthenticationFailedException(401, ZEV::AUTHENTICATIONFAILEDEXCEPTION)),
       "AUTHENTICATIONFAILEDEXCEPTION", "AuthenticationFailed"},
      {"AuthenticationFailedException(full)",
       Throw(ZEV::AuthenticationFailedException(401, 9, L"m", L"t", 401, L"Unauthorized")),
       "SERVEREXCEPTION", "AuthenticationFailed"},
      {"FileTransferException()", Throw(FTE()), "FileTransferException", "Application"},
      {"FileTransferException(code, name)",
       Throw(FTE(FTE::TooManyRetries, ZEV::FILETRANSFEREXCEPTION)), "FileTransferException",
       "Application"},
      {"FileTransferException(skip mode)",
       Throw(FTE(FTE::SkipMode, "failed 5 times, skipped for 3600 seconds")),
       "failed 5 times, skipped for 3600 seconds", "Application"},
      {"ForbiddenException", Throw(ZEV::ForbiddenException()), "Forbidden", "Application"},
      {"InsufficientStorageException", Throw(ZEV::InsufficientStorageException()),
       "InsufficientStorage", "Application"},
      {"ConfigurationException(status)",
       Throw(ZEV::ConfigurationException(IConfiguration::WorkspaceComplete)),
       "CONFIGURATIONEXCEPTION", "Application"},
      {"ConfigurationException(text, status)",
       Throw(ZEV::ConfigurationException(L"existing workpace not valid",
                                         IConfiguration::StatusNotSet)),
       "existing workpace not valid", "Application"},
      {"RestartSyncException", Throw(ZEV::RestartSyncException()), "RESTARTSYNCEXCEPTION",
       "Application"},
      // Not an IOException: handlers for file I/O errors must let it pass.
      {"LocalFileAccessDeniedException", Throw(ZEV::LocalFileAccessDeniedException()),
       "LOCALFILEACCESSDENIEDEXCEPTION", "Application"},
      {"MethodNotSupportedException", Throw(ZEV::MethodNotSupportedException()),
       "METHODNOTSUPPORTEDEXCEPTION", "Application"},
      {"LWVReconciliationException", Throw(ZEV::LWVReconciliationException()),
       "LWVRECONCILIATIONEXCEPTION", "Application"},
      {"LocalFileConflictException", Throw(ZEV::LocalFileConflictException()),
       "LOCALFILECONFLICTEXCEPTION", "Application"},
  };
  return cases;
}

TEST(ExceptionsTest, WhatTextsAreExact) {
  for (const ExceptionCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    try {
      c.thrower();
      // Without this line a thrower that returned normally would pass unnoticed, because the
      // checks sit in the handler.
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      // A null pointer stops the test here, with the label from SCOPED_TRACE naming the row.
      ASSERT_NE(nullptr, e.what());
      EXPECT_STREQ(c.what, e.what());
    }
  }
}

TEST(ExceptionsTest, EachClassIsCaughtByItsNearestClause) {
  for (const ExceptionCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    // The left side is a char pointer and the right side a std::string, so this compares the
    // characters and not addresses.
    EXPECT_EQ(c.clause, FirstCatchingClause(c.thrower));
  }
}

// Complements the table, which shows only the nearest clause: here a handler for a more distant
// base must catch the object too, and the derived data must still be readable through it.
// InternetTimeout, for example, has to arrive in an IOException handler.
TEST(ExceptionsTest, SubclassesAreCaughtByEveryBaseClause) {
  try {
    throw ZEV::AuthenticationFailedException(401, ZEV::AUTHENTICATIONFAILEDEXCEPTION);
  } catch (const ZEV::ServerException& e) {
    EXPECT_EQ(401u, e.GetHTTPResponse());
  }
  try {
    throw ZEV::InternetTimeout(L"WinInet", 12002, ZEV::INTERNETTIMEOUT);
  } catch (const ZEV::IOException& e) {
    EXPECT_STREQ(ZEV::INTERNETTIMEOUT, e.what());
  }
  try {
    throw ZEV::LocalFileConflictException();
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ(ZEV::LOCALFILECONFLICTEXCEPTION, e.what());
  }
}

// Follows code that receives a plain std::exception and wants the server details. The HTTP
// response (409) and the TAPI HTTP status (412) differ on purpose, so that getters returning each
// other's value would be found.
TEST(ExceptionsTest, ServerFieldsAreReadThroughACast) {
  const ZEV::ServerException thrown(409, 1234, L"name taken", L"txn-1", 412, L"Conflict");
  const std::exception& received = thrown;
  const auto* server = dynamic_cast<const ZEV::ServerException*>(&received);
  ASSERT_NE(nullptr, server);
  EXPECT_EQ(409u, server->GetHTTPResponse());
  EXPECT_EQ(1234u, server->GetTAPIErrorCode());
  EXPECT_EQ(L"name taken", server->GetTAPIErrorMessage());
  EXPECT_EQ(L"txn-1", server->GetTAPITxnId());
  EXPECT_EQ(412u, server->GetTAPIHttpStatus());
  EXPECT_EQ(L"Conflict", server->GetTAPIHttpStatusStr());

  // The short form has just one number, which fills both status fields; the error code stays 0 and
  // the strings stay empty.
  const ZEV::ServerException shortForm(404, "SERVEREXCEPTION");
  EXPECT_EQ(404u, shortForm.GetHTTPResponse());
  EXPECT_EQ(404u, shortForm.GetTAPIHttpStatus());
  EXPECT_EQ(0u, shortForm.GetTAPIErrorCode());
  EXPECT_EQ(L"", shortForm.GetTAPIErrorMessage());
  EXPECT_EQ(L"", shortForm.GetTAPITxnId());
  EXPECT_EQ(L"", shortForm.GetTAPIHttpStatusStr());

  const ZEV::ForbiddenException other;
  const std::exception& notServer = other;
  // The pointer form of dynamic_cast answers a wrong type with null, whereas the reference form
  // would throw std::bad_cast.
  EXPECT_EQ(nullptr, dynamic_cast<const ZEV::ServerException*>(&notServer));
}

TEST(ExceptionsTest, FieldsOfTheErrorCarryingClasses) {
  const ZEV::SQLiteDatabaseException sqlite(19, ZEV::SQLITEDATABASEEXCEPTION);
  EXPECT_EQ(19u, sqlite.GetErrorCode());
  // The default constructor must set the code to a defined 0, not leave it uninitialised.
  EXPECT_EQ(0u, ZEV::SQLiteDatabaseException().GetErrorCode());

  const ZEV::InternetConnectionFailure net(L"CURL", 6, ZEV::INTERNETCONNECTIONFAILURE);
  EXPECT_EQ(L"CURL", net.GetErrorDomain());
  EXPECT_EQ(6u, net.GetErrorCode());

  const ZEV::LocalFileIOException io(13);
  EXPECT_EQ(13u, io.GetError());
  // Built from an error number alone, the exception leaves its message empty and does not look up
  // a system text.
  EXPECT_EQ(L"", io.GetErrorMessage());

  const ZEV::ConfigurationException config(IConfiguration::AdminFolderWithoutUserFolder);
  EXPECT_EQ(IConfiguration::AdminFolderWithoutUserFolder, config.GetConfigStatus());
}

// Overrun means strictly more bytes than expected: 10 of 10 is none, 11 of 10 is one, and 10 of 11
// is merely short. The row with ~0ull guards the comparison at the top of the range, where a
// signed difference would come out as -1 and hide the overrun.
TEST(ExceptionsTest, UnexpectedFileSizeOverrun) {
  struct {
    unsigned long long expected, actual;
    bool overrun;
  } const rows[] = {
      {10, 10, false}, {10, 11, true}, {11, 10, false}, {0, 0, false}, {0, ~0ull, true}};
  for (const auto& row : rows) {
    const ZEV::UnexpectedFileSizeException e(row.expected, row.actual);
    EXPECT_EQ(row.expected, e.GetExpected());
    EXPECT_EQ(row.actual, e.GetActual());
    EXPECT_EQ(row.overrun, e.Overrun()) << row.expected << " vs " << row.actual;
  }
}

TEST(ExceptionsTest, FileTransferCodes) {
  using FTE = ZEV::FileTransferException;
  // The numbers are spelled out instead of using the enumerators, so that renumbering the enum
  // fails here. Only 2 and 8 rule out resuming. Values outside the known set, 9 and -1, read as
  // "unknown" and count as resumable, so a new code is resumable until it is excluded explicitly.
  struct {
    int code;
    const wchar_t* text;
    bool resumable;
  } const rows[] = {
      {0, L"Unspecified", true},
      {1, L"GeneralFileXferFailure", true},
      {2, L"ResumeInfoFunky", false},
      {3, L"TooManyRetries", true},
      {4, L"UploadIsProbablyComplete", true},
      {5, L"FileVersionConflict", true},
      {6, L"FileNameConflict", true},
      {7, L"SkipMode", true},
      {8, L"DeadBeforeStart", false},
      {9, L"unknown", true},
      {-1, L"unknown", true},
  };
  for (const auto& row : rows) {
    const FTE e(static_cast<FTE::ErrorType>(row.code), ZEV::FILETRANSFEREXCEPTION);
    // The code must be kept as given, even if unknown, and not be folded into Unspecified.
    EXPECT_EQ(row.code, static_cast<int>(e.Code()));
    EXPECT_EQ(row.text, e.CodeStr());
    EXPECT_EQ(row.resumable, e.Resumable()) << row.code;
  }
  EXPECT_EQ(FTE::Unspecified, FTE().Code());
}

TEST(ExceptionsTest, ConfigurationTextIsUTF8AndSurvivesCopies) {
  // One character needs two bytes in UTF-8 and the other lies outside the basic plane and needs
  // four, so a conversion that handles only ASCII or 16-bit values fails.
  std::wstring text = L"Arbeitsbereich ung\u00fcltig \U0001F4C1";
  ZEV::ConfigurationException* original =
      new ZEV::ConfigurationException(text, IConfiguration::WorkspaceFoldersEmpty);
  // Overwrites the characters while keeping the length, so an exception that had merely kept a
  // pointer into this string would now show x's.
  text.assign(text.size(), L'x');
  const ZEV::ConfigurationException copy(*original);
  // The copy is read after the original is gone; a what() pointer shared with the original would
  // dangle.
  delete original;
  EXPECT_STREQ("Arbeitsbereich ung\xC3\xBCltig \xF0\x9F\x93\x81", copy.what());
  EXPECT_EQ(IConfiguration::WorkspaceFoldersEmpty, copy.GetConfigStatus());
}

TEST(ExceptionsTest, CopiesKeepTheirFields) {
  const ZEV::ServerException original(503, 7, L"busy", L"txn", 503, L"Service Unavailable");
  // Starts with other values in the text and status, so the checks below prove that the assignment
  // replaced them, including what() in the base part.
  ZEV::ServerException copy(404, "x");
  copy = original;
  EXPECT_STREQ("SERVEREXCEPTION", copy.what());
  EXPECT_EQ(503u, copy.GetHTTPResponse());
  EXPECT_EQ(L"Service Unavailable", copy.GetTAPIHttpStatusStr());
}

}  // namespace
