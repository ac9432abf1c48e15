#pragma once

#include <string>

namespace ZEV {

// The service's answer about the newest agent version. A new record holds empty texts,
// ForceUpdate false and no ArchiveSize.
struct SUpdateManifest {
  std::wstring DownloadUrl;
  std::wstring WhatsNewUrl;
  std::wstring UpdateDescription;
  std::wstring NewestVersion;
  bool ForceUpdate = false;
  // The archive's size in bytes, when the manifest gives it ("downloadSize"); 0 when not.
  unsigned long long ArchiveSize = 0;
};

}  // namespace ZEV
