#pragma once

#include <cstdint>

#include "foundation/IConfiguration.h"

namespace ZEV {

// What the synchronisation controller needs of the signed-in session beyond its context.
//
// Thread contract: RequestLoginWithWait and CurrentTokenNumber are called on the
// synchronisation thread; RestartSession and OnWorkspaceConfigurationError only on the main
// thread (the controller posts them there); PhoneHome on the synchronisation thread.
class ISynchronizationControllerSession {
 public:
  virtual ~ISynchronizationControllerSession() = default;

  // The login controller's answer: 0 signed in, 2 credentials refused, 3 failed otherwise,
  // 4 the wait timed out. Answers 0 at once when a token newer than lastTokenNumber is held.
  virtual int RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                                   std::int64_t lastTokenNumber) = 0;
  // The number of the token held now (0 before the first sign-in).
  virtual std::int64_t CurrentTokenNumber() = 0;
  // Signs out (which stops the controller) and asks for an interactive sign-in.
  virtual void RestartSession() = 0;
  virtual void OnWorkspaceConfigurationError(IConfiguration::Status status) = 0;
  // Sends the usage statistics when they are due; never throws.
  virtual void PhoneHome() = 0;
};

}  // namespace ZEV
