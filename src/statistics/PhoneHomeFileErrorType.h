#pragma once

#include <cstdint>

namespace ZEV {

// The kind of a failed local or transfer operation, stored by number in the
// statistics database; the report counts only downloads and uploads.
enum PhoneHomeFileErrorType : std::int32_t {
  kPhoneHomeDownloadError = 1,
  kPhoneHomeUploadError = 2,
  kPhoneHomeCreateFolderError = 3,
  kPhoneHomeDeleteFolderError = 4,
  kPhoneHomeRenameFolderError = 5,
  kPhoneHomeMoveFolderError = 6,
  kPhoneHomeRenameFileError = 7,
  kPhoneHomeDeleteFileError = 8,
  kPhoneHomeMoveFileError = 9,
  kPhoneHomeReadOnlyFolderError = 10,
  kPhoneHomeFolderTypeError = 11,
  kPhoneHomeShareFlagError = 12,
  kPhoneHomePutFolderError = 13,
  kPhoneHomeLocalContentError = 14,
};

}  // namespace ZEV
