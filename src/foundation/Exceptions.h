#pragma once

// The exception family: every failure in the agent travels as one of these.
// Catch sites tell them apart by catch clause, by casting to ServerException,
// or by comparing what() with the name constants below (case-sensitive).
// All classes are copyable and thrown by value.

#include <cerrno>
#include <exception>
#include <iosfwd>
#include <sstream>
#include <string>

#include "foundation/IConfiguration.h"

namespace ZEV {

// The what() texts.
inline constexpr const char* LOCALFILEIOEXCEPTION = "LOCALFILEIOEXCEPTION";
inline constexpr const char* FILENOTFOUNDEXCEPTION = "FILENOTFOUNDEXCEPTION";
inline constexpr const char* LOCALFILEACCESSDENIEDEXCEPTION = "LOCALFILEACCESSDENIEDEXCEPTION";
inline constexpr const char* SQLITEDATABASEEXCEPTION = "SQLITEDATABASEEXCEPTION";
inline constexpr const char* UNEXPECTEDSERVERRESPONSEEXCEPTION =
    "UNEXPECTEDSERVERRESPONSEEXCEPTION";
inline constexpr const char* UNEXPECTEDFILESIZEEXCEPTION = "UNEXPECTEDFILESIZEEXCEPTION";
inline constexpr const char* FILETRANSFEREXCEPTION = "FileTransferException";
inline constexpr const char* OPERATIONABORTEDEXCEPTION = "OPERATIONABORTEDEXCEPTION";
inline constexpr const char* AUTHENTICATIONFAILEDEXCEPTION = "AUTHENTICATIONFAILEDEXCEPTION";
inline constexpr const char* INTERNETEXCEPTION = "INTERNETEXCEPTION";
inline constexpr const char* INTERNETTIMEOUT = "INTERNETTIMEOUT";
inline constexpr const char* INTERNETCONNECTIONFAILURE = "INTERNETCONNECTIONFAILURE";
inline constexpr const char* INSUFFICIENT_STORAGE = "InsufficientStorage";
inline constexpr const char* FORBIDDEN = "Forbidden";
inline constexpr const char* METHODNOTSUPPORTEDEXCEPTION = "METHODNOTSUPPORTEDEXCEPTION";
inline constexpr const char* RESTARTSYNCEXCEPTION = "RESTARTSYNCEXCEPTION";
inline constexpr const char* CONFIGURATIONEXCEPTION = "CONFIGURATIONEXCEPTION";
inline constexpr const char* LOCALFILECONFLICTEXCEPTION = "LOCALFILECONFLICTEXCEPTION";
inline constexpr const char* SERVERFILECONFLICTEXCEPTION = "SERVERFILECONFLICTEXCEPTION";
inline constexpr const char* LWVRECONCILIATIONEXCEPTION = "LWVRECONCILIATIONEXCEPTION";
inline constexpr const char* AUTHENTICATIONLOOPINGEXCEPTION = "AuthenticationLoopingException";

namespace detail {
inline constexpr const char* SERVEREXCEPTION = "SERVEREXCEPTION";
}

class ApplicationException : public std::exception {
 public:
  ApplicationException() = default;
  explicit ApplicationException(const char* message) : message_(message ? message : "") {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class IOException : public ApplicationException {
 public:
  explicit IOException(const char* message) : ApplicationException(message) {}
};

class SQLiteDatabaseException : public IOException {
 public:
  SQLiteDatabaseException() : IOException(SQLITEDATABASEEXCEPTION) {}
  SQLiteDatabaseException(unsigned int code, const char* name) : IOException(name), code_(code) {}
  unsigned int GetErrorCode() const { return code_; }

 private:
  unsigned int code_ = 0;
};

class InternetException : public IOException {
 public:
  InternetException(const std::wstring& domain, unsigned long code, const char* name)
      : IOException(name), domain_(domain), code_(code) {}
  std::wstring GetErrorDomain() const { return domain_; }
  unsigned long GetErrorCode() const { return code_; }

 private:
  std::wstring domain_;
  unsigned long code_;
};

class InternetConnectionFailure : public InternetException {
 public:
  using InternetException::InternetException;
};

class InternetTimeout : public InternetException {
 public:
  using InternetException::InternetException;
};

class UnexpectedServerResponseException : public IOException {
 public:
  UnexpectedServerResponseException() : IOException(UNEXPECTEDSERVERRESPONSEEXCEPTION) {}
};

class LocalFileIOException : public IOException {
 public:
  explicit LocalFileIOException(unsigned long error)
      : IOException(LOCALFILEIOEXCEPTION), error_(error) {}
  unsigned long GetError() const { return error_; }
  std::wstring GetErrorMessage() const { return errorMessage_; }

 protected:
  LocalFileIOException(unsigned long error, const char* name) : IOException(name), error_(error) {}

 private:
  unsigned long error_;
  std::wstring errorMessage_;
};

// A local file failure like any other: catch clauses for LocalFileIOException
// (the synchronisation handlers' local-failure clauses) take it as a failure
// of that one file, and handlers for IOException still do. Its what() stays
// its own, so comparisons with the name constants tell the two apart. The
// error is the errno value (ENOENT unless the thrower knows better).
class FileNotFoundException : public LocalFileIOException {
 public:
  explicit FileNotFoundException(unsigned long error = ENOENT)
      : LocalFileIOException(error, FILENOTFOUNDEXCEPTION) {}
};

class UnexpectedFileSizeException : public IOException {
 public:
  UnexpectedFileSizeException(unsigned long long expected, unsigned long long actual)
      : IOException(UNEXPECTEDFILESIZEEXCEPTION), expected_(expected), actual_(actual) {}
  unsigned long long GetExpected() const { return expected_; }
  unsigned long long GetActual() const { return actual_; }
  bool Overrun() const { return actual_ > expected_; }

 private:
  unsigned long long expected_;
  unsigned long long actual_;
};

// The downloaded bytes have the size the server listed but not its MD5, as from a broken store
// or proxy. It is handled wherever a size mismatch is (the temporary file is dropped, the failure
// counted, the next pass downloads afresh): it derives from UnexpectedFileSizeException and keeps
// its what(), so places that sort failures by name treat the two alike.
class UnexpectedFileContentException : public UnexpectedFileSizeException {
 public:
  UnexpectedFileContentException(unsigned long long size, std::wstring expectedMD5,
                                 std::wstring actualMD5)
      : UnexpectedFileSizeException(size, size),
        expectedMD5_(std::move(expectedMD5)),
        actualMD5_(std::move(actualMD5)) {}
  const std::wstring& GetExpectedMD5() const { return expectedMD5_; }
  const std::wstring& GetActualMD5() const { return actualMD5_; }

 private:
  std::wstring expectedMD5_;
  std::wstring actualMD5_;
};

class AuthenticationLoopingException : public ApplicationException {
 public:
  AuthenticationLoopingException() : ApplicationException(AUTHENTICATIONLOOPINGEXCEPTION) {}
};

class OperationAbortedException : public ApplicationException {
 public:
  OperationAbortedException() : ApplicationException(OPERATIONABORTEDEXCEPTION) {}
};

class ServerException : public ApplicationException {
 public:
  ServerException(unsigned long status, const char* name)
      : ApplicationException(name),
        tapiHttpStatus_(static_cast<unsigned int>(status)),
        httpResponse_(status) {}
  ServerException(unsigned long status, unsigned int errorCode, std::wstring message,
                  std::wstring txnId, unsigned int bodyStatus, std::wstring bodyStatusText)
      : ApplicationException(detail::SERVEREXCEPTION),
        tapiErrorCode_(errorCode),
        tapiErrorMessage_(std::move(message)),
        tapiTxnId_(std::move(txnId)),
        tapiHttpStatus_(bodyStatus),
        tapiHttpStatusStr_(std::move(bodyStatusText)),
        httpResponse_(status) {}

  unsigned long GetHTTPResponse() const { return httpResponse_; }
  unsigned int GetTAPIErrorCode() const { return tapiErrorCode_; }
  std::wstring GetTAPIErrorMessage() const { return tapiErrorMessage_; }
  std::wstring GetTAPITxnId() const { return tapiTxnId_; }
  unsigned int GetTAPIHttpStatus() const { return tapiHttpStatus_; }
  std::wstring GetTAPIHttpStatusStr() const { return tapiHttpStatusStr_; }

 private:
  unsigned int tapiErrorCode_ = 0;
  std::wstring tapiErrorMessage_;
  std::wstring tapiTxnId_;
  unsigned int tapiHttpStatus_ = 0;
  std::wstring tapiHttpStatusStr_;
  unsigned long httpResponse_ = 0;
};

class PermissionsException : public ServerException {
 public:
  using ServerException::ServerException;
};

class AuthenticationFailedException : public PermissionsException {
 public:
  using PermissionsException::PermissionsException;
};

class FileTransferException : public ApplicationException {
 public:
  enum ErrorType : int {
    Unspecified = 0,
    GeneralFileXferFailure = 1,
    ResumeInfoFunky = 2,
    TooManyRetries = 3,
    UploadIsProbablyComplete = 4,
    FileVersionConflict = 5,
    FileNameConflict = 6,
    SkipMode = 7,
    DeadBeforeStart = 8,
  };
  FileTransferException() : ApplicationException(FILETRANSFEREXCEPTION) {}
  FileTransferException(ErrorType code, const char* name)
      : ApplicationException(name), code_(code) {}

  ErrorType Code() const { return code_; }
  std::wstring CodeStr() const;
  bool Resumable() const { return code_ != ResumeInfoFunky && code_ != DeadBeforeStart; }

 private:
  ErrorType code_ = Unspecified;
};

class ForbiddenException : public ApplicationException {
 public:
  ForbiddenException() : ApplicationException(FORBIDDEN) {}
};

class InsufficientStorageException : public ApplicationException {
 public:
  InsufficientStorageException() : ApplicationException(INSUFFICIENT_STORAGE) {}
};

class ConfigurationException : public ApplicationException {
 public:
  explicit ConfigurationException(IConfiguration::Status status)
      : ApplicationException(CONFIGURATIONEXCEPTION), status_(status) {}
  // what() is the UTF-8 form of text (WideToUTF8, which throws
  // std::logic_error for units that are no Unicode scalar value).
  ConfigurationException(const std::wstring& text, IConfiguration::Status status);
  IConfiguration::Status GetConfigStatus() const { return status_; }

 private:
  IConfiguration::Status status_;
};

class RestartSyncException : public ApplicationException {
 public:
  RestartSyncException() : ApplicationException(RESTARTSYNCEXCEPTION) {}
};

// Deliberately not an IOException: handlers for IOException must not catch it.
class LocalFileAccessDeniedException : public ApplicationException {
 public:
  LocalFileAccessDeniedException() : ApplicationException(LOCALFILEACCESSDENIEDEXCEPTION) {}
};

class MethodNotSupportedException : public ApplicationException {
 public:
  MethodNotSupportedException() : ApplicationException(METHODNOTSUPPORTEDEXCEPTION) {}
};

class LWVReconciliationException : public ApplicationException {
 public:
  LWVReconciliationException() : ApplicationException(LWVRECONCILIATIONEXCEPTION) {}
};

class LocalFileConflictException : public ApplicationException {
 public:
  LocalFileConflictException() : ApplicationException(LOCALFILECONFLICTEXCEPTION) {}
};

// The server's file changed since the pass read it (another client sent a new revision): an
// operation decided on the older revision is not carried out.
class ServerFileConflictException : public ApplicationException {
 public:
  ServerFileConflictException() : ApplicationException(SERVERFILECONFLICTEXCEPTION) {}
};

// Wide-stream printers for log messages; chosen by the static type. Numbers
// in hexadecimal have no leading zeros; the stream's format flags are left as
// they were. Narrow what() texts are read as UTF-8 (bytes that are not are
// widened one by one). Argument-dependent lookup does not find the
// std::exception form outside namespace ZEV: write "using ZEV::operator<<;"
// there.
std::wostream& operator<<(std::wostream& os, const ApplicationException& e);
std::wostream& operator<<(std::wostream& os, const ServerException& e);
std::wostream& operator<<(std::wostream& os, const InternetTimeout& e);
std::wostream& operator<<(std::wostream& os, const InternetConnectionFailure& e);
std::wostream& operator<<(std::wostream& os, const LocalFileIOException& e);
// As an ApplicationException: "ApplicationException: FILENOTFOUNDEXCEPTION".
std::wostream& operator<<(std::wostream& os, const FileNotFoundException& e);
std::wostream& operator<<(std::wostream& os, const SQLiteDatabaseException& e);
std::wostream& operator<<(std::wostream& os, const ConfigurationException& e);
// Takes any wide stream, so that it is also chosen in the middle of a chain
// ("os << L"text" << e" yields a std::wostream&).
std::wostream& operator<<(std::wostream& os, const FileTransferException& e);
std::wostream& operator<<(std::wostream& os, const std::exception& e);

// The demangled run-time type name of an object, for log lines.
std::wstring TypeName(const std::exception& e);

}  // namespace ZEV
