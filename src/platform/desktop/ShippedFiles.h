#pragma once

#include <string>

namespace ZEV {

// The files the agent ships beside its programs, in share/tarnwick: one level up from the
// program's folder as installed (<version>/bin), two levels up in a build tree
// (<build>/apps/<program>). Stateless; any thread.
class ShippedFiles {
 public:
  // The path of `relative` below the first share/tarnwick beside `programFolder` that holds
  // it; empty when neither does.
  static std::string Beside(const std::string& programFolder, const std::string& relative);
};

}  // namespace ZEV
