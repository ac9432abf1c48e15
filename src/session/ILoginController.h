#pragma once

#include <cstdint>

namespace ZEV {

// The login controller as the authenticators and the session see it: turns requests for a
// sign-in into at most one attempt at a time and hands its outcome to every requester.
//
// Thread contract: every operation may be called from any thread; RequestLoginWithWait
// blocks and must not be called on the main thread.
class ILoginController {
 public:
  enum LoginStatus : std::int32_t {
    kLoginSuccess = 0,
    kLoginNoCredentials = 1,
    kLoginPasswordRefused = 2,
    kLoginFailed = 3,
    kLoginTimedOut = 4,
    kLoginPending = 5,
    kLoginWindowClosed = 6,
  };

  // As the last token number, always asks for a new sign-in.
  static constexpr std::int64_t FORCE_LOGIN_TOKEN_INDEX = -1;

  virtual ~ILoginController() = default;

  // Answers kLoginSuccess at once when a token newer than lastTokenNumber is held; otherwise
  // starts an attempt (or joins the running one) and waits for its outcome, at most timeoutMs
  // milliseconds (0: no time-out). Gives 0, 2, 3 or 4.
  virtual LoginStatus RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                                           std::int64_t lastTokenNumber) = 0;
  // Drops the current token when its number is tokenNumber.
  virtual void TokenWasInvalid(std::int64_t tokenNumber) = 0;
  // The server error code of the last attempt (0 when none).
  virtual std::int64_t GetLastErrorCode() = 0;
};

}  // namespace ZEV
