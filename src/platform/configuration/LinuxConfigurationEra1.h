#pragma once

#include "foundation/ProductStrings.h"
#include "platform/configuration/LinuxConfiguration.h"

namespace ZEV {

// The former folder generation, ~/Quillmore and $XDG_DATA_HOME/Quillmore,
// kept so that the agent can find and migrate an earlier installation.
class LinuxConfigurationEra1 : public LinuxConfiguration {
 public:
  LinuxConfigurationEra1() : LinuxConfiguration(String::kQuillmore) {}
};

}  // namespace ZEV
