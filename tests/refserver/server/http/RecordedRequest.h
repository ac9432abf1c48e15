#pragma once

#include <string>

namespace ZEVRef {

// One API request as it arrived, with the status it was answered with.
struct RecordedRequest {
  std::string method;
  std::string path;  // without the application context
  std::string query;
  std::string body;  // empty when it was not read (refused before the handler)
  int status = 0;
};

}  // namespace ZEVRef
