#pragma once

#include <cstdint>

namespace ZEV {

// How many bytes a transfer moves between two simulated connection breaks of the fault test
// `test`: its setting "NumBytes" when the test is enabled for every name, else 0 (no breaks).
// Text that is not a decimal number counts as 0.
std::int64_t BreakAfterBytes(int test);

}  // namespace ZEV
