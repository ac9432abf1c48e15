#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>

#include "localmodel/streams/IInputStream.h"
#include "serverapi/IHTTPRequest.h"

namespace ZEVTest {

// A request body from memory, handed out in pieces of at most chunk bytes.
// beforeRead, when set, runs before every read with the offset reached; it
// may throw to stand for a failing or aborted source.
class MemoryInputStream : public ZEV::IInputStream {
 public:
  explicit MemoryInputStream(std::string data, size_t chunk = 8192)
      : data_(std::move(data)), chunk_(chunk) {}

  std::function<void(size_t offset)> beforeRead;

  bool Read(void* buffer, size_t length, size_t& bytesRead) override {
    bytesRead = 0;
    if (beforeRead) {
      beforeRead(offset_);
    }
    if (offset_ >= data_.size()) {
      return false;
    }
    bytesRead = std::min({length, chunk_, data_.size() - offset_});
    data_.copy(static_cast<char*>(buffer), bytesRead, offset_);
    offset_ += bytesRead;
    return true;
  }
  void Close() override {}

 private:
  std::string data_;
  size_t chunk_;
  size_t offset_ = 0;
};

// The whole response body, read as a caller of the transport reads it.
inline std::string ReadAll(ZEV::IInputStream& stream) {
  std::string body;
  char buffer[65536];
  size_t count = 0;
  while (stream.Read(buffer, sizeof buffer, count)) {
    body.append(buffer, count);
  }
  return body;
}

inline std::string ReadBody(ZEV::IHTTPRequest& request) { return ReadAll(*request.GetResponse()); }

// A reproducible byte pattern of the given size.
inline std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  }
  return data;
}

// Fills headers on the worker like the authentication layer does, or fails.
class TestAuthenticator : public ZEV::IAuthenticator {
 public:
  std::function<void(ZEV::IHTTPRequest*)> fill;
  void FillHeaders(ZEV::IHTTPRequest* request) override { fill(request); }
  bool Reauthenticate(int, ZEV::IHTTPRequest*) override { return false; }
  long GetLastTokenNumberUsed() override { return 0; }
};

}  // namespace ZEVTest
