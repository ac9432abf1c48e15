#pragma once

#include "foundation/IConfiguration.h"

namespace ZEV {

// A process-wide object that answers whether the agent may go on after correcting workspace
// problems: never. The start-up workspace check decides by itself; nothing else calls it.
//
// Thread contract: main thread.
class LinuxConfigurator {
 public:
  virtual ~LinuxConfigurator();

  // Made on the first call; the same object afterwards.
  static LinuxConfigurator* CreateInstance();
  // The instance, or null before CreateInstance and after it was destroyed.
  static LinuxConfigurator* Instance();

  bool CanContinueAfterCorrectingWorkspaceProblems(IConfiguration::Status status);

 private:
  LinuxConfigurator() = default;

  static LinuxConfigurator* sConfigurator;
};

}  // namespace ZEV
