#pragma once

#include <curl/curl.h>
#include <string>
#include <vector>

#include "platform/http/HTTPHeaderList.h"
#include "serverapi/IResponseHandler.h"

namespace ZEV {

// What one transfer reports, all on the thread that runs Perform.
class ICurlTransferEvents {
 public:
  virtual ~ICurlTransferEvents() = default;
  // Once, when the final (not 1xx) response headers are complete.
  virtual void OnResponseHeaders(long status, const HTTPHeaderList& headers) = 0;
  // A piece of the body; false ends the transfer with an error.
  virtual bool OnBodyData(const char* data, size_t length) = 0;
  // The next piece of a streamed request body (see RequestBodySource::Pull).
  virtual size_t OnReadBody(char* buffer, size_t capacity, bool& stop) = 0;
  // The request is sent again from its start on a new connection (a reused
  // connection had been closed by the server): true when the streamed body
  // can be read again from its start.
  virtual bool OnRewindBody() = 0;
  // Polled at least about once a second; true ends the transfer.
  virtual bool ShouldCancel() = 0;
};

struct CurlTransferOptions {
  enum class Body { kNone, kMemory, kStream };

  std::string method;
  std::string url;
  std::vector<std::string> headerLines;
  Body body = Body::kNone;
  std::string memoryBody;
  unsigned long long bodyLength = 0;
  // Longest time to connect and longest stretch without any bytes moving.
  long idleTimeoutSeconds = 60;
  std::string extraCAFile;
};

// One HTTP exchange on one libcurl easy handle, run to its end by Perform on
// the calling thread. Redirects are not followed and only http and https are
// spoken. The handle comes from CurlHandlePool under the transfer's trust and
// goes back to it only when the exchange ended well; so the connection of an
// earlier exchange may carry this one, and a failed one is closed. Used by one
// thread only.
class CurlEasyTransfer {
 public:
  CurlEasyTransfer(const CurlTransferOptions& options, ICurlTransferEvents& events);
  ~CurlEasyTransfer();
  CurlEasyTransfer(const CurlEasyTransfer&) = delete;
  CurlEasyTransfer& operator=(const CurlEasyTransfer&) = delete;

  CURLcode Perform();
  // libcurl's own words on the last failure.
  std::string ErrorText(CURLcode code) const;

  // Cannot resolve or reach the host, or no usable URL: connection failure;
  // an expired time limit: time-out; anything else: other failure.
  static IResponseHandler::LowLevelErrorType Classify(CURLcode code);

 private:
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
  static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int SeekCallback(void* self, curl_off_t offset, int origin);
  void OnHeaderLine(std::string line);
  void DeliverHeaders(long status);

  const CurlTransferOptions& options_;
  ICurlTransferEvents& events_;
  CURL* curl_;
  curl_slist* headerList_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  long pendingStatus_ = 0;
  HTTPHeaderList pendingHeaders_{", "};
  bool headersDelivered_ = false;
  bool reusable_ = false;
};

}  // namespace ZEV
