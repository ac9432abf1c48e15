/*
 * Turns exceptions into wide text for log lines. Each printer writes a label or the run-time type
 * name, then the fields its class carries, using shared helpers that widen narrow text and write
 * numbers in a fixed base. Because the overload follows the static type, a catch clause for a base
 * class selects the base's printer, and only those built on TypeName still show the derived type.
 */
#include "foundation/Exceptions.h"

#include <cxxabi.h>

#include <boost/io/ios_state.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <typeinfo>

#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// what() texts are narrow; most are ASCII, a few carry UTF-8 (configuration
// texts). Bytes that are not UTF-8 are widened one by one as unsigned values,
// so the log never sees a negative unit.
std::wstring Widen(const char* text) {
  if (text == nullptr) {
    return std::wstring();
  }
  const std::string bytes(text);
  std::wstring wide;
  if (TryUTF8ToWide(bytes, wide)) {
    return wide;
  }
  // Drops whatever the failed conversion may have left, so the fallback holds exactly one unit per
  // input byte.
  wide.clear();
  for (unsigned char c : bytes) {
    wide.push_back(static_cast<wchar_t>(c));
  }
  return wide;
}

void WriteHex(std::wostream& os, unsigned long value) {
  boost::io::ios_flags_saver saver(os);
  os << std::hex << std::nouppercase << value;
}

template <typename T>
void WriteDecimal(std::wostream& os, T value) {
  // Sets the base explicitly because the caller's stream may be in hexadecimal, where status 404
  // would appear as 194. The saver restores the flags on return.
  boost::io::ios_flags_saver saver(os);
  os << std::dec << value;
}

}  // namespace

std::wstring FileTransferException::CodeStr() const {
  switch (code_) {
    case Unspecified:
      return L"Unspecified";
    case GeneralFileXferFailure:
      return L"GeneralFileXferFailure";
    case ResumeInfoFunky:
      return L"ResumeInfoFunky";
    case TooManyRetries:
      return L"TooManyRetries";
    case UploadIsProbablyComplete:
      return L"UploadIsProbablyComplete";
    case FileVersionConflict:
      return L"FileVersionConflict";
    case FileNameConflict:
      return L"FileNameConflict";
    case SkipMode:
      return L"SkipMode";
    case DeadBeforeStart:
      return L"DeadBeforeStart";
  }
  // Reached only by a value outside the enumerators, such as 9 cast to ErrorType.
  return L"unknown";
}

// The temporary UTF-8 string lives until the base constructor has copied it. The copy stops at the
// first NUL character.
ConfigurationException::ConfigurationException(const std::wstring& text,
                                               IConfiguration::Status status)
    : ApplicationException(WideToUTF8(text).c_str()), status_(status) {}

std::wstring TypeName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. On failure it
  // returns null and the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return Widen(status == 0 && demangled ? demangled.get() : mangled);
}

std::wostream& operator<<(std::wostream& os, const ApplicationException& e) {
  return os << L"ApplicationException: " << Widen(e.what());
}

// Prints both the status of the HTTP response and the one given separately for the body; the
// two-argument constructor sets both to the same value.
std::wostream& operator<<(std::wostream& os, const ServerException& e) {
  os << L"ServerException: HTTP status: ";
  WriteDecimal(os, e.GetHTTPResponse());
  os << L"TAPI Error: ";
  WriteDecimal(os, e.GetTAPIErrorCode());
  os << L" TAPI Message: " << e.GetTAPIErrorMessage() << L" TxnId: " << e.GetTAPITxnId()
     << L"TAPI HTTP Status: ";
  WriteDecimal(os, e.GetTAPIHttpStatus());
  return os << L"HTTP Status String: " << e.GetTAPIHttpStatusStr();
}

std::wostream& operator<<(std::wostream& os, const InternetTimeout& e) {
  os << L"InternetTimeout: " << e.GetErrorDomain() << L" (0x";
  WriteHex(os, e.GetErrorCode());
  return os << L")";
}

std::wostream& operator<<(std::wostream& os, const InternetConnectionFailure& e) {
  os << L"InternetConnectionFailure: " << e.GetErrorDomain() << L" (0x";
  WriteHex(os, e.GetErrorCode());
  return os << L")";
}

std::wostream& operator<<(std::wostream& os, const FileNotFoundException& e) {
  // The cast selects the ApplicationException printer; without it this operator would call itself.
  // Without this overload, the closer LocalFileIOException printer would be chosen.
  return os << static_cast<const ApplicationException&>(e);
}

std::wostream& operator<<(std::wostream& os, const LocalFileIOException& e) {
  os << L"LocalFileIOException: " << e.GetErrorMessage() << L" (0x";
  WriteHex(os, e.GetError());
  return os << L")";
}

// The code is the only detail written, in hexadecimal: 19 appears as (0x13).
std::wostream& operator<<(std::wostream& os, const SQLiteDatabaseException& e) {
  os << L"SQLiteDatabaseException (0x";
  WriteHex(os, e.GetErrorCode());
  return os << L")";
}

std::wostream& operator<<(std::wostream& os, const ConfigurationException& e) {
  os << L"ConfigurationException: (";
  WriteDecimal(os, static_cast<int>(e.GetConfigStatus()));
  return os << L") " << IConfiguration::StatusDescription(e.GetConfigStatus());
}

// A version conflict ends in "5:FileVersionConflict" after the type name.
std::wostream& operator<<(std::wostream& os, const FileTransferException& e) {
  os << TypeName(e) << L" ";
  WriteDecimal(os, static_cast<int>(e.Code()));
  return os << L":" << e.CodeStr();
}

std::wostream& operator<<(std::wostream& os, const std::exception& e) {
  const char* message = e.what();
  os << TypeName(e) << L" Standard exception, message: ";
  // Null is tested here because Widen turns it into an empty string, which would look like an
  // empty message.
  return os << (message != nullptr ? Widen(message) : std::wstring(L"{null}"));
}

}  // namespace ZEV
