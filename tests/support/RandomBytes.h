#pragma once

// File content for transfer and whole-system tests: every byte value occurs, and a transfer that
// resumes at the wrong offset or drops a range shows in the result, which a repeated pattern
// could hide.

#include <cstddef>
#include <random>
#include <string>

namespace ZEVTest {

// The same bytes for the same seed, so a failure can be run again.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xff);
  }
  return bytes;
}

}  // namespace ZEVTest
