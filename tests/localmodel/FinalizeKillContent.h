#pragma once

// The file contents of the finalisation kill test, shared by the test and
// its helper program: generation N of file K is a header naming both,
// followed by a filler whose length and bytes depend on both, so that any
// truncated, mixed or foreign content is recognised.

#include <cstdio>
#include <string>

namespace ZEVTest {
namespace FinalizeKill {

inline constexpr int kFileCount = 4;

inline std::string FileName(int file) { return "kill-" + std::to_string(file) + ".bin"; }

inline std::string Content(int file, long generation) {
  std::string text =
      "file " + std::to_string(file) + " generation " + std::to_string(generation) + "\n";
  const size_t size = 4096 + static_cast<size_t>((generation * 7919 + file * 104729) % 196608);
  text.reserve(size);
  for (size_t i = text.size(); i < size; ++i) {
    text.push_back(static_cast<char>('a' + (i * 31 + static_cast<size_t>(generation)) % 26));
  }
  return text;
}

// The generation the content holds in full, or -1 when it is not exactly
// one generation of the file.
inline long GenerationOf(int file, const std::string& content) {
  int readFile = -1;
  long generation = -1;
  if (std::sscanf(content.c_str(), "file %d generation %ld\n", &readFile, &generation) != 2 ||
      readFile != file || generation < 0 || content != Content(file, generation)) {
    return -1;
  }
  return generation;
}

}  // namespace FinalizeKill
}  // namespace ZEVTest
