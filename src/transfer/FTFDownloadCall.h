#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

class ILoginSession;

// One ranged GET of a file revision from the REST API, with the session token.
//
// The answer is checked before a byte is used: a 206 must carry a Content-Range that starts at
// the offset asked for (or "bytes */SIZE" for an empty rest); a 200 is the whole file, which
// the caller writes from the start (FromStart); anything else (a 304 among them) is refused
// with FileTransferException(GeneralFileXferFailure). At offset 0 no Range header is sent.
//
// Thread contract: made and run on one thread.
class FTFDownloadCall {
 public:
  static boost::shared_ptr<FTFDownloadCall> CreateInstance(boost::shared_ptr<ILoginSession> session,
                                                           const std::wstring& methodPath,
                                                           const std::wstring& apiPath,
                                                           std::uint64_t offset);
  // The response body, from the offset (or from byte 0 when FromStart()).
  boost::shared_ptr<IInputStream> ExecuteCall();
  // True when the server ignored the range and sends the whole file.
  bool FromStart() const { return fromStart_; }

  // Whether a Content-Range value begins the range at `offset`.
  static bool RangeStartsAt(const std::wstring& contentRange, std::uint64_t offset);

 private:
  FTFDownloadCall(boost::shared_ptr<ILoginSession> session, const std::wstring& methodPath,
                  const std::wstring& apiPath, std::uint64_t offset);

  boost::shared_ptr<ILoginSession> session_;
  const std::wstring methodPath_;
  const std::wstring apiPath_;
  const std::uint64_t offset_;
  bool fromStart_ = false;
};

}  // namespace ZEV
