#pragma once

#include <string>

namespace ZEV {

// The service's answer about the newest agent version. A new record holds empty texts and
// ForceUpdate false.
struct SUpdateManifest {
  std::wstring DownloadUrl;
  std::wstring WhatsNewUrl;
  std::wstring UpdateDescription;
  std::wstring NewestVersion;
  bool ForceUpdate = false;
};

}  // namespace ZEV
