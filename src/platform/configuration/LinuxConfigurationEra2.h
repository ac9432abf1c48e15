#pragma once

#include "foundation/ProductStrings.h"
#include "platform/configuration/LinuxConfiguration.h"

namespace ZEV {

// The current folder generation: ~/Tarnwick and $XDG_DATA_HOME/Tarnwick.
class LinuxConfigurationEra2 : public LinuxConfiguration {
 public:
  LinuxConfigurationEra2() : LinuxConfiguration(String::kTarnwick) {}
};

}  // namespace ZEV
