#pragma once

#include <exception>
#include <string>
#include <vector>

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEVTest {

// A status listener that records the file error events it receives.
class RecordingErrorListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  struct Event {
    std::string name;
    FolderPtr folder;
    FilePtr file;
    bool flag;
    const std::exception* error;
  };

  void UploadFileError(FolderPtr folder, FilePtr file, bool flag,
                       const std::exception& error) override {
    events.push_back({"UploadFileError", folder, file, flag, &error});
  }
  void DownloadFileError(FolderPtr folder, FilePtr file, bool flag,
                         const std::exception& error) override {
    events.push_back({"DownloadFileError", folder, file, flag, &error});
  }
  void RedownloadFileError(FolderPtr folder, FilePtr file, bool flag,
                           const std::exception& error) override {
    events.push_back({"RedownloadFileError", folder, file, flag, &error});
  }

  std::vector<Event> events;
};

}  // namespace ZEVTest
