/*
 * Keeps one lazily made object in a static pointer, which the destructor clears so that a later
 * CreateInstance makes a new object instead of returning a dangling address.
 */
#include "agent/LinuxConfigurator.h"

namespace ZEV {

LinuxConfigurator* LinuxConfigurator::sConfigurator = nullptr;

LinuxConfigurator::~LinuxConfigurator() {
  if (sConfigurator == this) {
    sConfigurator = nullptr;
  }
}

LinuxConfigurator* LinuxConfigurator::CreateInstance() {
  if (sConfigurator == nullptr) {
    sConfigurator = new LinuxConfigurator();
  }
  return sConfigurator;
}

LinuxConfigurator* LinuxConfigurator::Instance() { return sConfigurator; }

bool LinuxConfigurator::CanContinueAfterCorrectingWorkspaceProblems(IConfiguration::Status) {
  return false;
}

}  // namespace ZEV
