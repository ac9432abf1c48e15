/*
 * Finds a numbered name for an item whose own name is taken, and recognises names of that form.
 * FreeNameOnBothSides runs the search by giving FirstFreeName a test that asks the disk, then each
 * server folder in a list such as ServerFoldersForName builds. Nothing is reserved: a name was
 * free only when tested, so a later create can still be refused, which IsNameTakenOnServer
 * detects.
 */
#include "filesync/FreeName.h"

#include <utility>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"

namespace ZEV {

namespace {

// The server's error code for a name its folder already holds.
constexpr unsigned int kNameTakenErrorCode = 16004;

}  // namespace

bool IsNameTakenOnServer(const ServerException& error) {
  return error.GetTAPIErrorCode() == kNameTakenErrorCode;
}

std::vector<FolderInformation> ServerFoldersForName(const SynchronizedFolder& folder,
                                                    const FileInformation* serverFile) {
  // Stays empty when there is neither a current remote folder nor a server file;
  // FreeNameOnBothSides then tests the disk alone.
  std::vector<FolderInformation> folders;
  const FolderInformation* target = folder.RemoteCheckpoint.GetCurrentFolder();
  if (target != nullptr) {
    folders.push_back(*target);
  }
  // Comparing IDs keeps a file that is not moving from having the same folder queried twice per
  // candidate.
  if (serverFile != nullptr &&
      (target == nullptr || target->GetFolderID() != serverFile->GetFolderID())) {
    FolderInformation current;
    current.SetFolderID(serverFile->GetFolderID());
    folders.push_back(current);
  }
  return folders;
}

namespace {

// The parts a number goes between: "stem" and ".ext" (a leading dot starts no extension).
std::pair<std::wstring, std::wstring> StemAndExtension(const std::wstring& name,
                                                       bool splitExtension) {
  const std::wstring::size_type dot = splitExtension ? name.rfind(L'.') : std::wstring::npos;
  // The last dot splits, so "a.tar.gz" gives "a.tar" and ".gz", while ".profile" stays whole and
  // becomes ".profile (1)".
  if (dot == std::wstring::npos || dot == 0) {
    return {name, std::wstring()};
  }
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

bool IsNumberedName(const std::wstring& candidate, const std::wstring& name) {
  const auto [stem, extension] = StemAndExtension(name, true);
  const std::wstring before = stem + L" (";
  const std::wstring after = L")" + extension;
  // The strict length test leaves at least one character for the number, which number[0] below
  // relies on. For "a.txt" the fixed parts take 3 + 5 characters: "a ().txt" has 8 and fails, "a
  // (12).txt" has 10 and leaves "12".
  if (candidate.size() <= before.size() + after.size() || candidate.rfind(before, 0) != 0 ||
      candidate.compare(candidate.size() - after.size(), after.size(), after) != 0) {
    return false;
  }
  const std::wstring number =
      candidate.substr(before.size(), candidate.size() - before.size() - after.size());
  return number.find_first_not_of(L"0123456789") == std::wstring::npos && number[0] != L'0';
}

std::wstring FirstFreeName(const std::wstring& name, bool splitExtension,
                           const std::function<bool(const std::wstring&)>& taken) {
  const auto [stem, extension] = StemAndExtension(name, splitExtension);
  // As many tries as the disk's own free-name search allows.
  for (unsigned int n = 1; n <= 5000; ++n) {
    const std::wstring candidate = stem + L" (" + std::to_wstring(n) + L")" + extension;
    if (!taken(candidate)) {
      return candidate;
    }
  }
  throw ApplicationException("could not find a valid filename!");
}

std::wstring FreeNameOnBothSides(ILocalFileHierarchy& local, IFileHierarchy& server,
                                 const FileInformation& localFile,
                                 const std::vector<FolderInformation>& serverFolders) {
  const std::wstring folderPath = ZEVFS::GetParentPath(local.GetPathForFile(localFile));
  return FirstFreeName(localFile.GetFileName(), true, [&](const std::wstring& candidate) {
    // The disk goes first, so a candidate it holds costs no server query.
    if (ZEVFS::FileExists(ZEVFS::AppendPath(folderPath, candidate))) {
      return true;
    }
    for (const FolderInformation& serverFolder : serverFolders) {
      if (!server.IsUniqueName(serverFolder, candidate)) {
        return true;
      }
    }
    return false;
  });
}

}  // namespace ZEV
