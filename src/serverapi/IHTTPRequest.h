#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "localmodel/streams/IInputStream.h"
#include "serverapi/IAuthenticator.h"
#include "serverapi/IResponseHandler.h"
#include "serverapi/ProxySettingsData.h"

namespace ZEV {

// The preference naming a PEM file of certificate authorities that requests
// trust in addition to the system's store (text, default empty). Peer and
// host verification stay on whatever it holds.
inline constexpr const wchar_t* kHTTPTrustedCAFileKey = L"HTTP\\TrustedCAFile";

// One HTTP request, sent once. The sending thread blocks in SendRequest until
// the response headers are in (or the send failed), then reads the body from
// GetResponse() while it is still arriving.
//
// Thread contract: the owner configures and sends from one thread. The
// authenticator's FillHeaders runs on the request's worker thread and may call
// SetRequestHeader and SetBasicCredentials there; once the request has started
// those are refused with InternetException (code 1). The response getters may
// be called from any thread after SendRequest returned.
class IHTTPRequest {
 public:
  virtual ~IHTTPRequest() = default;

  virtual void SetAuthenticator(boost::shared_ptr<IAuthenticator> authenticator) = 0;
  virtual void SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) = 0;
  virtual boost::shared_ptr<IResponseHandler> GetResponseHandler() = 0;
  // "Authorization: Basic ..." over https or to a loopback address only;
  // refused (InternetException, code 1) for any other URL.
  virtual void SetBasicCredentials(const std::wstring& user, const std::wstring& password) = 0;
  virtual void SetRequestContentType(const std::wstring& contentType) = 0;
  // Adds a value to the named header: adding a name twice sends both values,
  // comma-separated. Names and values holding CR, LF or NUL are refused.
  virtual void SetRequestHeader(const std::wstring& name, const std::wstring& value) = 0;
  virtual void SetProxySettings(boost::shared_ptr<ProxySettingsData> settings) = 0;
  virtual void SetKeepConnection(bool keep) = 0;
  // Seconds the connection may take to open and may stay idle; 0 means the
  // transport's default.
  virtual unsigned long GetTimeout() = 0;
  virtual void SetTimeout(unsigned long seconds) = 0;

  // The three sends. A failure before the response headers is thrown here
  // through the response handler's HandleLowLevelError (or the same mapping
  // without one); what FillHeaders or a body source throws is rethrown as is.
  // A streamed body whose source throws OperationAbortedException ends the
  // send normally; GetHTTPResponseCode() then reads 0 unless a response came.
  virtual void SendRequest() = 0;
  virtual void CancelRequest() = 0;
  // Set before the send by a caller that reads the whole answer, up to `limit` bytes, before it
  // uses any of it: the exchange may then run to its end within the send, on the sending
  // thread, the answer kept in memory; a longer answer ends the exchange after more than
  // `limit` bytes arrived, which the reader refuses. Without it the answer streams to the
  // reader while it arrives.
  virtual void ReadWholeAnswer(unsigned long long limit) { (void)limit; }
  virtual void SendRequest(boost::shared_ptr<IInputStream> body, unsigned long long length) = 0;
  // The bytes are copied before SendRequest returns.
  virtual void SendRequest(const void* data, unsigned long long length) = 0;

  // Case-insensitive; repeated headers come joined with ", ".
  virtual std::wstring GetResponseHeader(const std::wstring& name) = 0;
  // Always empty: callers read single headers.
  virtual std::wstring GetAllResponseHeaders() = 0;
  virtual int GetHTTPResponseCode() = 0;
  virtual std::wstring GetResponseContentType() = 0;
  virtual int GetPlatformSpecificErrorCode() = 0;
  // The body as it arrives. A failure after the headers makes its Read throw
  // the mapped Internet exception once the bytes received have been read.
  virtual boost::shared_ptr<IInputStream> GetResponse() = 0;
  virtual void Close() = 0;

  // A new request on this platform's transport; trusts the CA file named by
  // the preference kHTTPTrustedCAFileKey besides the system store.
  static boost::shared_ptr<IHTTPRequest> CreateRequest(const std::wstring& method,
                                                       const std::wstring& url);
};

}  // namespace ZEV
