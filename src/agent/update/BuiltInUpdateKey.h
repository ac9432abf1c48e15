#pragma once

#include <string>

namespace ZEV {

// The public key update archives must be signed with, as a PEM block, fixed when the agent is
// built (CMake option ZEV_UPDATE_PUBLIC_KEY); empty when the build has none. Nothing at run
// time can change it.
std::string BuiltInUpdateKeyPem();

}  // namespace ZEV
