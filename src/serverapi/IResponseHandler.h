#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

class IHTTPRequest;

// Turns one server call's responses into a parsed tree and the status mapping
// into exceptions (DefaultResponseHandler), and the transport's low-level
// failures into the three Internet exceptions.
class IResponseHandler {
 public:
  enum LowLevelErrorType : int {
    kConnectionFailure = 1,
    kTimeout = 2,
    kOtherFailure = 3,
  };

  virtual ~IResponseHandler() = default;

  virtual void SetCallNumber(int callNumber) = 0;
  // Given the request once its response headers are in, before the body.
  virtual void OnRequestComplete(boost::shared_ptr<IHTTPRequest> request) = 0;
  // Given the whole body (UTF-8); parses it and may throw the status mapping.
  virtual void OnDataDownloaded(boost::shared_ptr<IHTTPRequest> request,
                                const std::string& body) = 0;
  // Always throws: InternetConnectionFailure, InternetTimeout or
  // InternetException, carrying the domain and the code.
  [[noreturn]] virtual void HandleLowLevelError(IHTTPRequest* request, const std::wstring& domain,
                                                LowLevelErrorType type, int code) = 0;
  virtual int HttpStatus() = 0;
  // The parsed answer as it is, possibly empty; null before any body.
  virtual boost::shared_ptr<boost::property_tree::wptree> ResponseAsPropertyTree() = 0;
  virtual std::wstring Header() = 0;
  virtual std::wstring ResponseString() = 0;
  virtual bool HasSecuritySignatureError() = 0;
  virtual std::wstring GetZQITxnID() = 0;
  virtual int GetZQIErrorCode() = 0;
  virtual std::wstring GetZQIErrorMessage() = 0;
  virtual int GetZQIHttpStatus() = 0;
  virtual std::wstring GetZQIHttpStatusStr() = 0;
  virtual void ThrowOnHttpStatusCheck(bool throwOnStatus) = 0;
  // For callers that read fields from the answer: the parsed tree, or
  // UnexpectedServerResponseException when no body arrived or it was not
  // well-formed XML with a document element (a success status alone does not
  // make an unreadable answer usable).
  virtual boost::shared_ptr<boost::property_tree::wptree> GetRequiredResponseTree() = 0;
};

}  // namespace ZEV
