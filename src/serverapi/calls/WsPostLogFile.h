#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// POST "/system/logging" with the session token: a problem report, the user's e-mail and the
// problem description, with "logfile" = "xxxxx". The log file itself is never sent, and the
// description goes through the log redaction first, so that a password or token pasted into
// it does not leave the machine.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WsPostLogFile : public OneShotServerCall {
 public:
  static constexpr const wchar_t* kLogFilePlaceholder = L"xxxxx";

  static boost::shared_ptr<WsPostLogFile> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& email,
      const std::wstring& problem) {
    return Create<WsPostLogFile>(std::move(session), email, problem);
  }
  void ExecuteCall(Completion completion);

 private:
  friend class OneShotServerCall;
  WsPostLogFile(boost::shared_ptr<IWorkspaceSession> session, std::wstring email,
                std::wstring problem);

  std::wstring email_;
  std::wstring problem_;
};

}  // namespace ZEV
