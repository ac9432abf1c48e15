/*
 * Checks the exact wide text that the stream printers for the ZEV exceptions and std::exception
 * produce. Print sends an exception through operator<< into a fresh stream, and the tests compare
 * the result with the expected text, odd spacing included. The printer is an overload picked by
 * the static type, so the tests steer it by the type they hand to Print. One test builds its own
 * streams, because a printer must leave the caller's number format as it found it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/Exceptions.h"

namespace {

using ZEV::IConfiguration;

// The using-declaration makes the ZEV operators visible for std::exception too, whose own
// namespace would not lead argument lookup to them. Writing Print<std::exception>(...) binds a
// derived object to the base reference and so selects the base printer.
template <typename E>
std::wstring Print(const E& e) {
  using ZEV::operator<<;
  std::wostringstream os;
  os << e;
  return os.str();
}

TEST(ExceptionPrintersTest, ExactTexts) {
  using FTE = ZEV::FileTransferException;
  // The texts are printed while the array is initialised, so an exception escaping from a printer
  // ends the test before the first comparison. Some codes are hexadecimal without padding: 12002
  // must give 0x2ee2 and 2067 must give 0x813.
  struct {
    const char* label;
    std::wstring printed;
    std::wstring expected;
  } const rows[] = {
      {"ApplicationException", Print(ZEV::ApplicationException("Failed to create directory")),
       L"ApplicationException: Failed to create directory"},
      {"ApplicationException()", Print(ZEV::ApplicationException()), L"ApplicationException: "},
      {"ApplicationException, UTF-8 text", Print(ZEV::ApplicationException("caf\xC3\xA9")),
       L"ApplicationException: caf\u00e9"},
      {"ApplicationException, bytes that are no UTF-8", Print(ZEV::ApplicationException("a\xFF")),
       L"ApplicationException: a\u00ff"},
      {"ServerException",
       Print(ZEV::ServerException(409, 1234, L"name taken", L"abc", 412, L"Conflict")),
       L"ServerException: HTTP status: 409TAPI Error: 1234 TAPI Message: name taken TxnId: "
       L"abcTAPI HTTP Status: 412HTTP Status String: Conflict"},
      {"ServerException, short", Print(ZEV::ServerException(404, "SERVEREXCEPTION")),
       L"ServerException: HTTP status: 404TAPI Error: 0 TAPI Message:  TxnId: TAPI HTTP Status: "
       L"404HTTP Status String: "},
      {"InternetTimeout", Print(ZEV::InternetTimeout(L"WinInet", 12002, ZEV::INTERNETTIMEOUT)),
       L"InternetTimeout: WinInet (0x2ee2)"},
      {"InternetConnectionFailure",
       Print(ZEV::InternetConnectionFailure(L"", 0xABCDEF, ZEV::INTERNETCONNECTIONFAILURE)),
       L"InternetConnectionFailure:  (0xabcdef)"},
      {"LocalFileIOException", Print(ZEV::LocalFileIOException(0x0d)),
       L"LocalFileIOException:  (0xd)"},
      {"SQLiteDatabaseException", Print(ZEV::SQLiteDatabaseException(2067, "x")),
       L"SQLiteDatabaseException (0x813)"},
      {"SQLiteDatabaseException, code 0", Print(ZEV::SQLiteDatabaseException()),
       L"SQLiteDatabaseException (0x0)"},
      {"ConfigurationException, text form",
       Print(ZEV::ConfigurationException(L"existing workpace not valid",
                                         IConfiguration::StatusNotSet)),
       L"ConfigurationException: (0) " +
           IConfiguration::StatusDescription(IConfiguration::StatusNotSet)},
      {"ConfigurationException",
       Print(ZEV::ConfigurationException(IConfiguration::AdminFolderWithoutUserFolder)),
       L"ConfigurationException: (8) " +
           IConfiguration::StatusDescription(IConfiguration::AdminFolderWithoutUserFolder)},
      {"FileTransferException", Print(FTE(FTE::FileNameConflict, ZEV::FILETRANSFEREXCEPTION)),
       L"ZEV::FileTransferException 6:FileNameConflict"},
      {"FileTransferException, unknown code", Print(FTE(static_cast<FTE::ErrorType>(42), "x")),
       L"ZEV::FileTransferException 42:unknown"},
      {"std::exception", Print<std::exception>(std::runtime_error("boom")),
       L"std::runtime_error Standard exception, message: boom"},
      {"family member held as std::exception", Print<std::exception>(ZEV::FileNotFoundException()),
       L"ZEV::FileNotFoundException Standard exception, message: FILENOTFOUNDEXCEPTION"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected, row.printed) << row.label;
  }
}

TEST(ExceptionPrintersTest, NullWhatIsPrintedAsPlaceholder) {
  struct NullMessage : std::exception {
    const char* what() const noexcept override { return nullptr; }
  };
  // The name printed for a local struct depends on the compiler's ABI, so only the end of the text
  // is compared.
  const std::wstring printed = Print<std::exception>(NullMessage());
  const std::wstring suffix = L" Standard exception, message: {null}";
  // This check must be fatal: with a shorter text the unsigned subtraction below would wrap and
  // substr would throw std::out_of_range.
  ASSERT_GT(printed.size(), suffix.size());
  EXPECT_EQ(suffix, printed.substr(printed.size() - suffix.size()));
}

TEST(ExceptionPrintersTest, StaticTypeChoosesThePrinter) {
  const ZEV::InternetTimeout timeout(L"WinInet", 1, ZEV::INTERNETTIMEOUT);
  // The same object gives two texts: its own type shows domain and code, the base reference shows
  // what() instead.
  const ZEV::ApplicationException& asBase = timeout;
  EXPECT_EQ(L"InternetTimeout: WinInet (0x1)", Print(timeout));
  EXPECT_EQ(L"ApplicationException: INTERNETTIMEOUT", Print(asBase));
  // InternetException has no printer of its own: the base form applies.
  EXPECT_EQ(L"ApplicationException: INTERNETEXCEPTION",
            Print(ZEV::InternetException(L"d", 1, ZEV::INTERNETEXCEPTION)));
}

TEST(ExceptionPrintersTest, PrintersWorkInsideAChainAndKeepTheStreamFormat) {
  const ZEV::FileTransferException transfer(ZEV::FileTransferException::TooManyRetries,
                                            ZEV::FILETRANSFEREXCEPTION);
  std::wostringstream os;
  // The SQLite printer writes its code as 0xff; if its hex flag leaked, the values after it would
  // read ff instead of 255.
  os << L"upload failed: " << transfer << L" after " << 255 << L" / "
     << ZEV::SQLiteDatabaseException(255, "x") << L" " << 255 << L" "
     << ZEV::ServerException(255, "x").GetHTTPResponse();
  EXPECT_EQ(
      L"upload failed: ZEV::FileTransferException 3:TooManyRetries after 255 / "
      L"SQLiteDatabaseException (0xff) 255 255",
      os.str());

  // A stream already in hexadecimal still gets decimal where decimal is due.
  std::wostringstream hex;
  // Both directions count: 404 must not turn into 194, and the caller's std::hex must still be in
  // force afterwards, so 255 ends as ff.
  hex << std::hex << ZEV::ServerException(404, "x") << L" " << 255;
  EXPECT_EQ(
      L"ServerException: HTTP status: 404TAPI Error: 0 TAPI Message:  TxnId: TAPI HTTP Status: "
      L"404HTTP Status String:  ff",
      hex.str());
}

TEST(ExceptionPrintersTest, TypeNameIsDemangled) {
  EXPECT_EQ(L"ZEV::OperationAbortedException", ZEV::TypeName(ZEV::OperationAbortedException()));
  EXPECT_EQ(L"std::logic_error", ZEV::TypeName(std::logic_error("x")));
}

}  // namespace
