#pragma once

// Whole-file reads and writes for tests that check what reached the disk.

#include <fstream>
#include <iterator>
#include <string>

namespace ZEVTest {

// The bytes of the file; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with the bytes, making the file when missing
// (its folder must exist).
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace ZEVTest
