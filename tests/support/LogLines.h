#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"

namespace ZEVTest {

// The lines that the process-wide logger appends to its file from the moment
// this object is made. Tests in one program run one after the other, so the
// lines of one test are its own.
class LogLines {
 public:
  LogLines() : mStart(FileSize()) {}

  std::vector<std::string> Lines() const {
    std::ifstream file(Path(), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(mStart));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
      lines.push_back(line);
    }
    return lines;
  }

  // The new lines that contain text.
  std::vector<std::string> Containing(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

  static std::string Path() {
    return ZEV::WideToUTF8(ZEV::IConfiguration::GetLogFolderspec()) + "ViRadazed.log";
  }

 private:
  static size_t FileSize() {
    std::ifstream file(Path(), std::ios::binary | std::ios::ate);
    return file ? static_cast<size_t>(file.tellg()) : 0;
  }

  size_t mStart;
};

}  // namespace ZEVTest
