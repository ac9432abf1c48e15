#pragma once

#include <string>

#include "foundation/Exceptions.h"

namespace ZEV {

// A failure that ends the agent's start-up: the folder concerned (empty when none) and the
// reason in words, for the alert that tells the user before the agent exits with status 1.
class StartupProblem : public ApplicationException {
 public:
  StartupProblem(std::wstring folder, std::wstring reason);

  const std::wstring& Folder() const { return mFolder; }
  const std::wstring& Reason() const { return mReason; }

  // ZEVFS::CreateFolder(path, false, true); a failure becomes a StartupProblem naming the
  // folder and the system's reason.
  static void CreateFolder(const std::wstring& path);
  // The same for a folder of this user alone (the administration folder, whose databases name
  // the user's files): made, or left by an older version, with access for others, it is
  // narrowed to 0700.
  static void CreatePrivateFolder(const std::wstring& path);
  // ZEVFS::DeleteFolder(path) with the same failure form.
  static void DeleteFolder(const std::wstring& path);

 private:
  std::wstring mFolder;
  std::wstring mReason;
};

}  // namespace ZEV
