#pragma once

namespace ZEV {

// How an available update reaches this copy of the agent.
enum class UpdateInstallRoute {
  // The agent installs it itself: a user installation of a build that checks signatures.
  kByThisAgent,
  // The copy runs from a package (or a build folder): its package manager updates it.
  kThroughItsPackage,
  // The build carries no key to check an archive with, so it downloads none.
  kNotByThisBuild,
};

}  // namespace ZEV
